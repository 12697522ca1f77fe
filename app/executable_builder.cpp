// The executable builder: the compile into a program file, the runtime's bytes, the entries of the
// program and the media walk, the trailer.
#include "app/executable_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "compiler/compile.h"
#include "platform/byte_reader.h"
#include "platform/current_folder.h"
#include "platform/file_status.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "runtime/editor_services.h"
#include "runtime/packed_files.h"
#include "runtime/settings.h"

namespace qm {
namespace {

// The longest folder path the walk enters.
constexpr size_t kMaxFolderPathLength = 255;
// An entry's size is a 32-bit number.
constexpr size_t kMaxEntryBytes = 0xffffffffu;
// The name the compiled program is packed under. The runtime takes the first entry as the program
// whatever its name; a fixed one keeps the build machine's folder names out of every game.
constexpr const char* kProgramEntryName = "_exefile.dat";

constexpr const char* kMediaEndings[] = {"bmp", "rle", "dib", "dds", "jpg", "pcx", "png", "psd", "tga", "tif",
                                         "wav", "wma", "mp2", "mp3", "avi", "mpg", "mid", "mod", "rmi", "s3m",
                                         "sgt", "arr", "dat", "ini", "txt", "3ds", "xm",  "it",  "x"};

char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  const std::string_view last = name.substr(name.size() - ending.size());
  return std::equal(last.begin(), last.end(), ending.begin(),
                    [](char a, char b) { return LowerLetter(a) == b; });
}

// Names compared without regard to case, then byte by byte, so a pack's order does not depend
// on the file system's listing order.
bool WalkOrder(const std::string& a, const std::string& b) {
  std::string la = a, lb = b;
  for (char& c : la) c = LowerLetter(c);
  for (char& c : lb) c = LowerLetter(c);
  return la != lb ? la < lb : a < b;
}

std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

// The resolved name made absolute against the current folder, "." and ".." worked out by name; a
// name ending in one of them names a folder and keeps a final "/".
std::string HostPath(const std::string& name) {
  const std::string resolved = platform::ResolvePath(name);
  const std::string current = platform::CurrentFolder();
  if (resolved.empty() || resolved[0] == '/' || current.empty()) return resolved;
  std::vector<std::string> folders;
  std::string last;
  for (const std::string* part : {&current, &resolved}) {
    for (std::size_t start = 0; start <= part->size();) {
      std::size_t slash = part->find('/', start);
      if (slash == std::string::npos) slash = part->size();
      last = part->substr(start, slash - start);
      if (last == "..") {
        if (!folders.empty()) folders.pop_back();
      } else if (!last.empty() && last != ".") {
        folders.push_back(last);
      }
      start = slash + 1;
    }
  }
  std::string path;
  for (const std::string& folder : folders) path += "/" + folder;
  return path.empty() ? "/" : (last == "." || last == "..") ? path + "/" : path;
}

// The names in the current folder, without "." and "..", in walk order.
bool ListFolder(std::vector<std::string>& names) {
  if (!platform::ListFolderNames(".", names)) return false;
  std::sort(names.begin(), names.end(), WalkOrder);
  return true;
}

}  // namespace

bool IsMediaFileName(std::string_view name) {
  for (const char* ending : kMediaEndings) {
    if (EndsWithIgnoringCase(name, ending)) return true;
  }
  return false;
}

ExeBuilder::ExeBuilder(std::string_view runtimeImage) : runtimeImage_(runtimeImage) {
  escapePressed = [] { return platform::GetAsyncKeyState(platform::kVkEscape) != 0; };
  showProgress = [](const std::string& text) { ShowProgressMessage(text); };
}

ExeBuilder::~ExeBuilder() { CloseTarget(); }

bool ExeBuilder::Fail(std::string text) {
  if (errorText_.empty()) errorText_ = std::move(text);
  return false;
}

bool ExeBuilder::BuildExecutable(const std::string& target, const std::string& source,
                                 const std::string& mediaFolder) {
  errorText_.clear();
  report_.clear();
  errorLine_ = 0;
  compileError_ = false;
  if (escapePressed) escapePressed();  // an earlier press must not cancel this build
  const std::string program = HostPath(programFile.empty() ? TempFolder() + "_exefile.dat" : programFile);
  const std::string hostTarget = HostPath(target);
  const std::string hostSource = HostPath(source);
  const std::string media = mediaFolder.empty() ? std::string() : HostPath(mediaFolder);
  {
    platform::CurrentFolderScope includesResolveThere(media);
    if (!includesResolveThere.ok()) return Fail("Cannot open the media folder " + media);
    Parser parser;
    const CompileOutcome compiled = Compile(parser, CompileOptions{hostSource, {}}, program);
    parser.Close();
    if (!compiled.Compiled()) {
      errorText_ = compiled.errorText;
      errorLine_ = compiled.line;
      report_ = compiled.report;
      compileError_ = compiled.result == CompileResult::CompileError;
      return false;
    }
  }
  bool built = WriteRuntimeExecutable(hostTarget) && AddPackEntry(program, kProgramEntryName);
  if (built && !media.empty()) built = AddMediaFolder(media);
  if (built) built = WritePackTrailer();
  if (!built) DeleteTarget();
  return built;
}

bool ExeBuilder::WriteRuntimeExecutable(const std::string& target) {
  DeleteTarget();
  targetPath_ = target;
  if (runtimeImage_.empty() || runtimeImage_.size() > kMaxEntryBytes) {
    return Fail("The stand-alone runtime is missing from this build: no executable can be made");
  }
  platform::FileIdentity earlier;
  bool isFolder = false;
  if (platform::IdentifyFile(target, earlier, &isFolder)) {
    if (isFolder) return Fail("Cannot create the executable " + target + " (it is a folder)");
    earlierTarget_ = earlier;
  }
  // The executable is written under a new name beside the target and takes the target's name
  // only once it is whole, so a failed build leaves an earlier executable as it was.
  int systemError = 0;
  if (!target_.Begin(target, systemError)) {
    return Fail("Cannot create the executable " + target + " (" + std::strerror(systemError) + ")");
  }
  return WriteBytes(runtimeImage_);
}

bool ExeBuilder::WriteBytes(std::string_view bytes) {
  if (!target_.IsOpen()) return false;
  int systemError = 0;
  if (!target_.Write(bytes, systemError)) {
    return Fail("Cannot write the executable " + targetPath_ + " (" + std::strerror(systemError) + ")");
  }
  return true;
}

bool ExeBuilder::AddPackEntry(const std::string& filePath, const std::string& entryName) {
  if (!target_.IsOpen()) return false;
  if (entryName.empty() || entryName.size() > kMaxPackedNameLength) {
    return Fail("Cannot pack " + filePath + ": its name is longer than " +
                std::to_string(kMaxPackedNameLength) + " characters");
  }
  if (filePath.empty() || filePath[0] != '/') showProgress("Adding " + filePath + "...");
  const platform::FileBytes file = platform::ReadWholeFile(filePath, kMaxEntryBytes);
  if (!file.Ok()) {
    return Fail("Cannot read the media file " + filePath + " (" +
                platform::DescribeReadFailure(file, kMaxEntryBytes) + ")");
  }
  return WriteBytes(U32(static_cast<uint32_t>(entryName.size() + 1)) + entryName + '\0' +
                    U32(static_cast<uint32_t>(file.bytes.size()))) &&
         WriteBytes(file.bytes);
}

bool ExeBuilder::AddPrefixedPackEntry(const std::string& fileName, const std::string& prefix) {
  return AddPackEntry(fileName, prefix + fileName);
}

bool ExeBuilder::AddMediaFolder(const std::string& folder) {
  const std::string remembered = platform::CurrentFolder();
  const bool added = AddMediaFolderEntries(folder, "");
  platform::ChangeFolder(remembered);
  return added;
}

bool ExeBuilder::AddMediaFolderEntries(const std::string& folder, const std::string& prefix) {
  platform::CurrentFolderScope inFolder(folder);
  if (!inFolder.ok()) return Fail("Cannot open the media folder " + folder);
  std::vector<std::string> names;
  if (!ListFolder(names)) return Fail("Cannot list the media folder " + folder);
  for (const std::string& name : names) {
    if (escapePressed && escapePressed()) return Fail("The build was cancelled (Escape)");
    if (platform::IsRealFolder(name)) {
      const std::string sub = folder + "/" + name;
      if (sub.size() <= kMaxFolderPathLength && !AddMediaFolderEntries(sub, prefix + name + "\\"))
        return false;
      continue;
    }
    if (!IsMediaFileName(name) || platform::IsLinkToFolder(name) || IsTarget(name)) continue;
    if (prefix.size() + name.size() > kMaxPackedNameLength) {
      skippedNames.push_back(prefix + name);
      showProgress("Skipping " + prefix + name + " (a packed name has at most " +
                   std::to_string(kMaxPackedNameLength) + " characters)");
      continue;
    }
    if (!AddPrefixedPackEntry(name, prefix)) return false;
  }
  return true;
}

bool ExeBuilder::WritePackTrailer() {
  const bool written = WriteBytes(U32(0) + U32(static_cast<uint32_t>(runtimeImage_.size())));
  int systemError = 0;
  const bool closed = target_.Close(systemError);
  if (!written || !closed || !target_.Commit()) {
    return Fail("Cannot write the executable " + targetPath_ +
                (closed ? "" : " (" + std::string(std::strerror(systemError)) + ")"));
  }
  return true;
}

// Neither the file being written nor the executable it replaces is ever packed into the new one
// (a target inside the media folder whose name has a media ending).
bool ExeBuilder::IsTarget(const std::string& path) const {
  platform::FileIdentity id;
  if (!platform::IdentifyFile(path, id)) return false;
  return (target_.IsOpen() && id == target_.Identity()) || id == earlierTarget_;
}

void ExeBuilder::CloseTarget() {
  int ignored = 0;
  if (target_.IsOpen()) target_.Close(ignored);
}

void ExeBuilder::DeleteTarget() {
  target_.Abandon();
  earlierTarget_ = {};
}

}  // namespace qm
