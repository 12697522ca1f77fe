// File and folder blocks: WRITE FILEBLOCK appends a file to a numbered open file (its size word,
// then its bytes), WRITE DIRBLOCK a whole folder tree (a file count, then per file its relative
// name with "\" between folders and its file block); READ FILEBLOCK and READ DIRBLOCK write them
// back to disk. Every size and name comes from outside bytes: a size is bounded by the bytes the
// file still holds, a name never reaches outside the target folder, an existing file is never
// overwritten, and the walks never follow a link nor change the current folder.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io/io_commands.h"
#include "io/open_file_table.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/folder_handle.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;
// The longest relative name a folder block carries (the name length word counts one more, for the
// terminating zero).
constexpr size_t kMaxBlockName = 255;

void PutWord(std::string& into, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) into.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// ---- Writing ----

// Appends the file's bytes (after its size word when `withSize`) from `source`, streamed. A file
// that cannot be read, or no longer gives the bytes its size promised, still fills its block (the
// rest with zeros), so the block can always be read back. False when a write failed.
bool AppendFileBytes(OpenFileSlot& slot, platform::OpenFile& source, bool withSize) {
  const int64_t measured = source.IsOpen() ? source.Size() : 0;
  const uint32_t size = measured > 0 && measured <= INT64_C(0xFFFFFFFF) ? static_cast<uint32_t>(measured) : 0;
  std::string chunk;
  if (withSize) PutWord(chunk, size);
  if (!chunk.empty() && !slot.Write(chunk.data(), chunk.size())) return false;
  std::vector<char> buffer(kCopyChunk);
  uint64_t left = size;
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    int64_t got = source.Read(buffer.data(), want);
    if (got <= 0) {
      std::memset(buffer.data(), 0, want);
      got = static_cast<int64_t>(want);
    }
    if (!slot.Write(buffer.data(), static_cast<uint64_t>(got))) return false;
    left -= static_cast<uint64_t>(got);
  }
  return true;
}

// One file of a folder tree: its relative name and the folders leading to it.
struct TreeFile {
  std::vector<std::string> folders;
  std::string name;
  std::string relative;  // folders and name joined by "\"
};

// Collects the files below `folder` depth-first in the listing's order, a sub-folder's files where
// the sub-folder comes. Links are neither packed nor entered; names too long for a block are left
// out, so the count and the entries always agree.
void CollectTree(const platform::FolderHandle& folder, std::vector<std::string>& path,
                 const std::string& prefix, std::vector<TreeFile>& files) {
  std::vector<platform::FolderHandle::Entry> entries;
  if (!folder.List(entries)) return;
  for (const platform::FolderHandle::Entry& entry : entries) {
    if (entry.link) continue;
    const std::string relative = prefix + entry.name;
    if (relative.size() > kMaxBlockName) continue;
    if (entry.folder) {
      platform::FolderHandle child = folder.Child(entry.name);
      if (!child.IsOpen()) continue;
      path.push_back(entry.name);
      CollectTree(child, path, relative + "\\", files);
      path.pop_back();
    } else {
      files.push_back({path, entry.name, relative});
    }
  }
}

// The file of a collected entry, opened by walking its folders again (no link on the way).
platform::OpenFile OpenTreeFile(const platform::FolderHandle& root, const TreeFile& file) {
  platform::FolderHandle folder;
  const platform::FolderHandle* at = &root;
  for (const std::string& level : file.folders) {
    folder = at->Child(level);
    at = &folder;
  }
  return at->OpenToRead(file.name);
}

// ---- Reading ----

enum class BlockRead { Ok, ShortFile, Failed };

// Reads a 32-bit size word; a short one sets the end flag.
BlockRead ReadWord(OpenFileSlot& slot, uint32_t& value) {
  unsigned char bytes[4];
  const int64_t got = slot.Read(bytes, 4);
  if (got < 0) return BlockRead::Failed;
  if (got < 4) {
    slot.endFlag = 1;
    return BlockRead::ShortFile;
  }
  value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return BlockRead::Ok;
}

// Reads and drops `count` bytes.
BlockRead SkipBytes(OpenFileSlot& slot, uint64_t count) {
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(count, kCopyChunk)));
  while (count > 0) {
    const int64_t got = slot.Read(buffer.data(), std::min<uint64_t>(count, buffer.size()));
    if (got < 0) return BlockRead::Failed;
    if (got == 0) {
      slot.endFlag = 1;
      return BlockRead::ShortFile;
    }
    count -= static_cast<uint64_t>(got);
  }
  return BlockRead::Ok;
}

// One file block into `name` of `folder` (nothing made when `folder` is not open or the name is
// taken: the bytes are consumed and dropped). A size larger than the bytes left makes nothing: the
// rest of the file is consumed and the end flag set. A file whose writing fails is removed again.
BlockRead ExtractFileBlock(OpenFileSlot& slot, const platform::FolderHandle& folder,
                           const std::string& name) {
  uint32_t size = 0;
  const BlockRead sized = ReadWord(slot, size);
  if (sized != BlockRead::Ok) return sized;
  if (size > slot.BytesLeft()) {
    SkipBytes(slot, slot.BytesLeft());
    slot.endFlag = 1;
    return BlockRead::ShortFile;
  }
  platform::OpenFile target = folder.CreateNew(name);
  if (!target.IsOpen()) return SkipBytes(slot, size);
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size, kCopyChunk)));
  uint64_t left = size;
  bool written = true;
  while (left > 0) {
    const int64_t got = slot.Read(buffer.data(), std::min<uint64_t>(left, buffer.size()));
    if (got <= 0) {
      if (got == 0) slot.endFlag = 1;
      target.Close();
      folder.RemoveFile(name);
      return got < 0 ? BlockRead::Failed : BlockRead::ShortFile;
    }
    written = written && target.Write(buffer.data(), static_cast<uint64_t>(got));
    left -= static_cast<uint64_t>(got);
  }
  target.Close();
  if (!written) folder.RemoveFile(name);
  return BlockRead::Ok;
}

// The components of a block's entry name ("\" or "/" between them), or false when the name could
// reach outside the target folder: a leading separator, a drive or stream ":", a ".." component.
bool SafeComponents(const std::string& name, std::vector<std::string>& components) {
  components.clear();
  if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos) return false;
  std::string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != '\\' && name[i] != '/') {
      part.push_back(name[i]);
      continue;
    }
    if (part == "..") return false;
    if (!part.empty() && part != ".") components.push_back(part);
    part.clear();
  }
  return !components.empty();
}

// Makes every folder level of an entry below `root` (links never entered); not open when one
// cannot be made.
platform::FolderHandle MakePathDirectories(const platform::FolderHandle& root,
                                           const std::vector<std::string>& folders) {
  platform::FolderHandle at = root.ChildMade(folders[0]);
  for (size_t i = 1; i < folders.size() && at.IsOpen(); ++i) at = at.ChildMade(folders[i]);
  return at;
}

// One folder-block entry: its name (cut at its first zero and at 255 characters), then its file
// block below `root`. A name that would leave the folder is refused (`refused` set) and its
// block consumed.
BlockRead ReadDirEntry(OpenFileSlot& slot, const platform::FolderHandle& root, bool& refused) {
  uint32_t length = 0;
  const BlockRead sized = ReadWord(slot, length);
  if (sized != BlockRead::Ok || length == 0) return sized;
  if (length > slot.BytesLeft()) {
    SkipBytes(slot, slot.BytesLeft());
    slot.endFlag = 1;
    return BlockRead::ShortFile;
  }
  std::string name(length, '\0');
  const int64_t got = slot.Read(name.data(), length);
  if (got < 0) return BlockRead::Failed;
  name.resize(std::min<size_t>(std::strlen(name.c_str()), kMaxBlockName));
  std::vector<std::string> components;
  platform::FolderHandle none;
  if (!SafeComponents(name, components)) {
    refused = true;
    return ExtractFileBlock(slot, none, "");
  }
  const std::string leaf = components.back();
  components.pop_back();
  if (components.empty()) return ExtractFileBlock(slot, root, leaf);
  platform::FolderHandle folder = MakePathDirectories(root, components);
  return ExtractFileBlock(slot, folder, leaf);
}

// The host folder part of a program's path (up to its last separator) and the rest.
void SplitProgramPath(const std::string& path, std::string& folder, std::string& rest) {
  const size_t cut = path.find_last_of("\\/");
  folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  rest = cut == std::string::npos ? path : path.substr(cut + 1);
}

// The folder a program's path names before its last separator, every missing level made.
platform::FolderHandle MadeProgramFolder(const std::string& folderPart) {
  if (folderPart.empty()) return platform::FolderHandle::Open(".");
  const std::string host = platform::ResolvePath(folderPart);
  platform::MakeFolderLevels(host);
  return platform::FolderHandle::Open(host.empty() ? "/" : host);
}

// ---- Handlers ----

Pc WriteFileblockCommand(Pc at, bool withSize) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const std::string name = CellText(in.String());
  if (!withSize) in.Skip(1);
  if (slot == nullptr) return in.Next();
  platform::OpenFile source = platform::OpenFile::Open(
      platform::ResolvePath(name), platform::Disposition::OpenExisting, platform::Direction::Read);
  if (source.IsOpen()) AppendFileBytes(*slot, source, withSize);
  return in.Next();
}

Pc CmdWriteFileblockLS(Pc at) { return WriteFileblockCommand(at, true); }
Pc CmdWriteFileblockLSL(Pc at) { return WriteFileblockCommand(at, false); }

Pc CmdWriteDirblock(Pc at) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const std::string folderName = CellText(in.String());
  if (slot == nullptr) return in.Next();
  const platform::FolderHandle root = platform::FolderHandle::Open(platform::ResolvePath(folderName));
  if (!root.IsOpen()) {
    RaiseRuntimeWarning(kWarningFileWriteFailed);
    return in.Next();
  }
  std::vector<TreeFile> files;
  std::vector<std::string> path;
  CollectTree(root, path, "", files);
  std::string header;
  PutWord(header, static_cast<uint32_t>(files.size()));
  if (!slot->Write(header.data(), header.size())) {
    RaiseRuntimeWarning(kWarningFileWriteFailed);
    return in.Next();
  }
  for (const TreeFile& file : files) {
    std::string entry;
    PutWord(entry, static_cast<uint32_t>(file.relative.size() + 1));
    entry.append(file.relative);
    entry.push_back('\0');
    if (!slot->Write(entry.data(), entry.size())) {
      RaiseRuntimeWarning(kWarningFileWriteFailed);
      return in.Next();
    }
    platform::OpenFile source = OpenTreeFile(root, file);
    AppendFileBytes(*slot, source, true);
  }
  return in.Next();
}

Pc CmdReadFileblock(Pc at) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const std::string name = CellText(in.String());
  if (slot == nullptr) return in.Next();
  std::string folderPart, leaf;
  SplitProgramPath(name, folderPart, leaf);
  const platform::FolderHandle folder = MadeProgramFolder(folderPart);
  if (ExtractFileBlock(*slot, folder, leaf) == BlockRead::Failed) RaiseRuntimeWarning(kWarningFileReadFailed);
  return in.Next();
}

Pc CmdReadDirblock(Pc at) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const std::string folderName = CellText(in.String());
  if (slot == nullptr) return in.Next();
  std::string folderPart, rest;
  SplitProgramPath(folderName, folderPart, rest);
  platform::FolderHandle root = MadeProgramFolder(folderPart);
  if (!rest.empty())
    root = root.IsOpen() ? platform::FolderHandle::Open(platform::ResolvePath(folderName))
                         : platform::FolderHandle();
  if (!root.IsOpen()) {
    RaiseRuntimeWarning(kWarningFileReadFailed);
    return in.Next();
  }
  uint32_t count = 0;
  BlockRead read = ReadWord(*slot, count);
  bool refused = false;
  for (uint32_t i = 0; read == BlockRead::Ok && i < count; ++i) read = ReadDirEntry(*slot, root, refused);
  if (read == BlockRead::Failed || refused) RaiseRuntimeWarning(kWarningFileReadFailed);
  return in.Next();
}

constexpr CommandRegistration kFileBlockCommands[] = {
    {kCmdWriteFileblockLS, CmdWriteFileblockLS}, {kCmdWriteFileblockLSL, CmdWriteFileblockLSL},
    {kCmdWriteDirblock, CmdWriteDirblock},       {kCmdReadFileblock, CmdReadFileblock},
    {kCmdReadDirblock, CmdReadDirblock},
};

}  // namespace

constinit const CommandFamily kFileBlockFamily{kFileBlockCommands, {}};

}  // namespace qm
