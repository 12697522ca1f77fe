// What every one-input build-time generator does around its own work: read the input file whole,
// make the header text from it, write the header, and on any failure name the generator and exit
// non-zero, so the build stops instead of compiling a stale or half-written header. The header is
// made before the output is opened: a failed generation leaves the previous file as it was.
#pragma once

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qm::tools {

// `make` takes the input's bytes and returns the header's text; it throws std::exception to fail.
template <class Make>
int RunGenerator(int argc, char** argv, const char* name, const char* arguments, Make&& make) {
  if (argc != 3) {
    std::cerr << "usage: " << name << " " << arguments << "\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string header = make(text.str());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << header;
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace qm::tools
