/* An empty C program: the start-up table of peers_side_by_side.sh measures each system's start-up
   above the cost of starting any program at all on the machine. */
int main(void) { return 0; }
