// libFuzzer targets for the readers of program files: the input is written to in.bin and a small
// BASIC program, chosen when the target is built (QM_FUZZ_PROGRAM), reads it: READ DIRBLOCK and
// READ FILEBLOCK into a folder, LOAD ARRAY's text form, READ STRING to the end, READ MEMBLOCK, and
// a memory block made from the file turned into a bitmap, an image, a sound and a mesh. Nothing may crash
// or trip a sanitizer, and nothing may appear outside the program's own folder: it is the third
// level of the scratch folder, and the two levels above must hold only the way down to it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/system_subsystems.h"
#include "compiler/compile.h"
#include "fuzz/fuzz_input.h"
#include "runtime/run_program.h"
#include "runtime/runtime_errors.h"

namespace {

struct FileProgram {
  const char* name;
  const char* source;
};

constexpr FileProgram kPrograms[] = {
    {"read_dirblock", "open to read 1, \"in.bin\"\nread dirblock 1, \"out\\\"\nclose file 1\n"},
    {"read_fileblock", "open to read 1, \"in.bin\"\nread fileblock 1, \"out\"\nclose file 1\n"},
    {"load_array_text", "dim a$(40)\nload array \"in.bin\", a$(0)\nn = len(a$(40))\n"},
    {"read_string",
     "open to read 1, \"in.bin\"\nrepeat\nread string 1, a$\nn = n + len(a$)\nuntil file end(1) = 1\n"
     "close file 1\n"},
    {"read_memblock",
     "open to read 1, \"in.bin\"\nfor i = 1 to 4\nread memblock 1, i\nnext i\nclose file 1\n"},
    {"memblock_bitmap",
     "open to read 1, \"in.bin\"\nmake memblock from file 1, 1\nclose file 1\n"
     "make bitmap from memblock 1, 1\nmake bitmap from memblock 0, 1\nsync\n"},
    {"memblock_image",
     "open to read 1, \"in.bin\"\nmake memblock from file 1, 1\nclose file 1\n"
     "make image from memblock 1, 1\npaste image 1, 300, 200, 1\nmake memblock from image 2, 1\nsync\n"},
    {"memblock_sound",
     "open to read 1, \"in.bin\"\nmake memblock from file 1, 1\nclose file 1\n"
     "make sound from memblock 1, 1\nmake memblock from sound 2, 1\nplay sound 1\n"},
    {"memblock_mesh",
     "open to read 1, \"in.bin\"\nmake memblock from file 1, 1\nclose file 1\n"
     "make mesh from memblock 1, 1\nmake memblock from mesh 2, 1\nchange mesh from memblock 1, 1\n"
     "make mesh from memblock 2, 2\nchange mesh from memblock 2, 2\n"},
};

const FileProgram& ThisProgram() {
  for (const FileProgram& program : kPrograms) {
    if (std::string(program.name) == QM_FUZZ_PROGRAM) return program;
  }
  __builtin_trap();
}

// A run ends after this much CPU time (CPU time, because libFuzzer keeps the real-time alarm).
constexpr double kRunCpuSeconds = 0.05;

qm::Parser& TheParser() {
  static qm::Parser* parser = [] {
    qm::InstallSubsystems(qm::SystemSubsystems());
    return new qm::Parser();
  }();
  return *parser;
}

// Only `only` in `folder`.
bool HoldsOnly(const std::filesystem::path& folder, const std::string& only) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() != only) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::filesystem::path work = qm::fuzz::ScratchFolder() / "up" / "down" / "work";
  std::filesystem::remove_all(qm::fuzz::ScratchFolder() / "up");
  std::filesystem::create_directories(work);
  std::ofstream(work / "in.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const qm::fuzz::InScratchFolder scratch("up/down/work");
  qm::Parser& parser = TheParser();
  qm::CompileOptions options;
  options.text.emplace(ThisProgram().source);
  const qm::CompileOutcome compiled = qm::Compile(parser, options);
  if (!compiled.Compiled()) __builtin_trap();  // the program is ours: it always compiles
  qm::RunOptions run;
  run.program = &parser;
  run.limitSeconds = kRunCpuSeconds;
  run.limitOnCpuTime = true;
  // A small screen: making the screen's surfaces is most of a run's cost. At 16 bits, as the seeds.
  run.displayWidth = 320;
  run.displayHeight = 240;
  run.displayDepth = 16;
  qm::RunProgram(run);
  qm::ResetRuntimeErrorState();
  if (!HoldsOnly(qm::fuzz::ScratchFolder(), "up") || !HoldsOnly(qm::fuzz::ScratchFolder() / "up", "down") ||
      !HoldsOnly(qm::fuzz::ScratchFolder() / "up" / "down", "work"))
    __builtin_trap();  // a name reached outside the program's folder
  return 0;
}
