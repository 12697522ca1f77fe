// The library the DLL-call programs load (copied beside them as testlib.so): functions of each
// argument and result type a program can pass and take back.
#include <cstdint>
#include <cstring>

extern "C" {

// Nine integers: their sum (every argument arrives in its own place).
int add9(int a, int b, int c, int d, int e, int f, int g, int h, int i) {
  return a + b + c + d + e + f + g + h + i;
}

// A float arrives as a float, and a float comes back.
float halve(float value) { return value / 2.0F; }

// A text arrives as the address of the program's text; the answer is the library's own text,
// which the caller copies.
const char* greet(const char* name) {
  static char answer[64];
  std::strcpy(answer, "hello ");
  std::strncat(answer, name, sizeof answer - 7);
  return answer;
}

// No text at all: the caller's result is the empty text.
const char* nothing() { return nullptr; }

// Writes `count` bytes of `value` at a 32-bit address a program got from GET MEMBLOCK PTR.
void fill_bytes(int32_t address, int32_t count, int32_t value) {
  unsigned char* bytes = reinterpret_cast<unsigned char*>(static_cast<intptr_t>(address));
  for (int32_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(value);
}

// Two integers, as a benchmark's call.
int add2(int a, int b) { return a + b; }

// Changes the program's own text in place: its first letter to upper case.
void capitalise(char* text) {
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
}

// Writes a shorter text into the program's text, as a library fills a buffer of blanks it was
// given: "ok" and its terminating zero over the first three bytes.
void fill_buffer(char* text) {
  if (std::strlen(text) >= 2) std::memcpy(text, "ok", 3);
}
}
