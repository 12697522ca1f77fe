// File tests and copies (see file_helpers.h).
#include "runtime/file_helpers.h"

#include <cstdint>

#include "platform/byte_reader.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "runtime/packed_files.h"
#include "runtime/runtime_errors.h"

namespace qm {
namespace {

std::string EndingOf(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  const size_t slash = name.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot + 1);
}

// The host path to open for a program's file name: its packed copy, else the real file.
std::string HostFileName(const std::string& name) { return ResolveMediaPath(name, EndingOf(name)); }

}  // namespace

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  // Opened for reading through the byte reader, nothing read: folders, FIFOs and devices are no
  // file, and a file this user may not read does not count.
  return platform::ReadFileRange(HostFileName(name), 0, 0).Ok();
}

bool CopyFileChecked(const std::string& source, const std::string& target) {
  if (!FileExists(source)) {
    RaiseRuntimeWarning(kWarningFileMissing);
    return true;
  }
  return platform::CopyFileNoOverwrite(HostFileName(source), target);
}

bool DeleteFileIfExists(const std::string& name) {
  if (!FileExists(name)) return false;
  return platform::DeleteFileIfExists(platform::ResolvePath(name));
}

bool PathExists(const std::string& path) {
  return !path.empty() && (platform::FolderExists(path) || platform::FileExists(path));
}

int32_t GetFileSizeCmd(const std::string& name) {
  if (!FileExists(name)) return 0;
  const int64_t size = platform::FileSizeOf(HostFileName(name));
  return size < 0 || size > INT32_MAX ? 0 : static_cast<int32_t>(size);
}

int32_t IsReadOnlyFile(const std::string& name) {
  return (platform::AttributesOf(HostFileName(name)) & platform::kAttributeReadOnly) != 0 ? 1 : 0;
}

bool MakeFile(const std::string& name) { return platform::MakeNewFile(platform::ResolvePath(name)); }

bool MoveFileCmd(const std::string& source, const std::string& target) {
  return platform::MoveNoReplace(platform::ResolvePath(source), platform::ResolvePath(target));
}

bool MakeDirectory(const std::string& path) { return platform::MakeFolder(platform::ResolvePath(path)); }

bool DeleteDirectory(const std::string& path) {
  if (!PathExists(path)) return false;
  const std::string host = platform::ResolvePath(path);
  if (!platform::FolderExists(host)) return true;  // a file: nothing is deleted, nothing raised
  return platform::RemoveFolderTree(host);
}

}  // namespace qm
