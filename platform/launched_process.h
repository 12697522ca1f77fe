// Programs started by a running program: no shell, the parameters split by the Windows
// command-line rules, in a given folder. Every child is reaped, kept or not; the one kept child
// is polled until it ends.
#pragma once
#include <string>
#include <vector>

namespace qm::platform {

// The parameters of a command line split as Windows programs split theirs: white space between
// arguments, "..." groups, 2n backslashes before a quote give n and open or close the group,
// 2n+1 give n and a literal quote, backslashes elsewhere stay.
std::vector<std::string> SplitCommandLine(const std::string& parameters);

// Starts `file` with the parameters in `folder` ("" for the current one). A file that cannot be
// run as a program but exists opens with the desktop's opener (xdg-open). With `keep`, the child
// becomes the kept process (replacing, and forgetting, an earlier one). False when nothing
// started.
bool LaunchProgram(const std::string& file, const std::string& parameters, const std::string& folder,
                   bool keep);

// True while a kept process exists and has not ended; reaps it (and any other ended child this
// layer started) and forgets it once it has ended.
bool PollKeptProcess();
// Forgets the kept process (closing its handle); it is still reaped when it ends.
void ForgetKeptProcess();

}  // namespace qm::platform
