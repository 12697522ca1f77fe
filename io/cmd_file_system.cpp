// The file-system commands: the current folder, the one folder search (FIND FIRST / FIND NEXT and
// the queries on its current entry), listings printed or put into the checklist, making, deleting,
// copying and moving files and folders, single bytes of a closed file, and EXECUTE FILE.
#include <cstdint>
#include <string>
#include <vector>

#include "io/io_commands.h"
#include "platform/constant_init.h"
#include "platform/file_system.h"
#include "platform/files.h"
#include "platform/launched_process.h"
#include "resources/command_ids.h"
#include "runtime/checklist.h"
#include "runtime/command_dispatch.h"
#include "runtime/file_helpers.h"
#include "runtime/frame_services.h"
#include "runtime/interpreter.h"
#include "runtime/print_input.h"
#include "runtime/print_transcript.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {

// Constant-initialised: no start-up code writes its pages.
QM_CONSTINIT FileSearchStateRecord FileSearchState;

namespace {

constexpr RuntimeErrorCode kWarningSearchFailed = 8001;
constexpr RuntimeErrorCode kErrorNoMoreFiles = 8002;
constexpr RuntimeErrorCode kErrorFolderChange = 8003;
constexpr RuntimeErrorCode kWarningMakeFile = 8021;
constexpr RuntimeErrorCode kWarningDeleteFile = 8022;
// CopyFileChecked failing for any reason raises this code, and so does a move or rename whose
// target already exists.
constexpr RuntimeErrorCode kWarningFileExists = 106;
constexpr RuntimeErrorCode kWarningRename = 8024;
constexpr RuntimeErrorCode kWarningMove = 8025;
constexpr RuntimeErrorCode kWarningMakeDirectory = 8101;
constexpr RuntimeErrorCode kWarningDeleteDirectory = 8102;
constexpr RuntimeErrorCode kWarningExecute = 8103;

// An empty text cell holds a null pointer; it becomes an empty string, so no handler builds a
// std::string from null.
std::string Text(const ValueCell& cell) { return cell.s != nullptr ? std::string(cell.s) : std::string(); }

// ---- The folder search ----

void StartFileSearch() {
  // Closing first drops any earlier listing, so each FIND FIRST starts over. The search counts as
  // open even when the listing below fails, so FIND NEXT then finds status -1 and raises 8002.
  CloseFileSearch();
  FileSearchState.open = true;
  FileSearchState.next = 0;
  // The whole folder is listed at once; `next` is the index of the first entry not yet handed out.
  // An empty listing is treated like a failed one.
  if (!platform::ListFolder(platform::CurrentFolder(), FileSearchState.entries) ||
      FileSearchState.entries.empty()) {
    // A failed start keeps the last entry found, so the queries go on answering it.
    FileSearchState.failed = true;
    FileSearchState.status = -1;
    RaiseRuntimeWarning(kWarningSearchFailed);
    return;
  }
  FileSearchState.failed = false;
  // For a folder of three entries: entry 0 is current and `next` is 1. Two NextFileSearch calls
  // give entries 1 and 2, and the third sets status -1.
  FileSearchState.current = FileSearchState.entries[0];
  FileSearchState.next = 1;
  FileSearchState.status = 0;
}

void NextFileSearch() {
  // At the end `current` keeps the last entry. GET FILE NAME$ and GET FILE DATE$ still answer it,
  // while GET FILE TYPE answers -1.
  if (FileSearchState.next >= FileSearchState.entries.size()) {
    FileSearchState.status = -1;
    return;
  }
  FileSearchState.current = FileSearchState.entries[FileSearchState.next++];
  FileSearchState.status = 0;
}

// ---- Printing listings ----

void PrintLine(const std::string& text) {
  // Each line is queued at the print cursor and also appended to the transcript.
  Services().display->QueuePrintText(text, PrintCursor.x, PrintCursor.y, false, false, false);
  AppendToTranscript(text, true);
}

// The one mapped drive: drive letters all stand for one root, which programs know as "C:".
const char* const kDriveName = "C:";

// Writes one checklist entry with its value A: a full list (512) takes nothing more, texts are
// cut to 255 characters.
bool AppendFileChecklistEntry(const std::string& text, int32_t valueA) {
  ChecklistEntry* entry = ChecklistAppend(text);
  if (entry == nullptr) return false;
  entry->a = valueA;
  return true;
}

// ---- Handlers ----

Pc CmdSetDir(Pc at) {
  Operands in(at);
  const std::string name = Text(in.String());
  if (!platform::ChangeFolder(platform::ResolvePath(name))) RaiseRuntimeError(kErrorFolderChange);
  return in.Next();
}

Pc CmdDir(Pc at) {
  // The folder line ends in ":", and folder entries get "<dir>" before their name. The search is
  // left open at its end, so a FIND NEXT afterwards raises 8002.
  PrintLine(platform::CurrentFolder() + ":");
  StartFileSearch();
  while (!FileSearchState.failed && FileSearchState.status != -1) {
    const platform::FolderEntry& entry = FileSearchState.current;
    PrintLine(((entry.attributes & platform::kAttributeFolder) != 0 ? "<dir>" : "") + entry.name);
    NextFileSearch();
  }
  StopFlag = RefreshAfterDrawing;
  return at + 1;
}

Pc CmdDrivelist(Pc at) {
  PrintLine(kDriveName);
  StopFlag = RefreshAfterDrawing;
  return at + 1;
}

Pc CmdPerformChecklistForFiles(Pc at) {
  StartFileSearch();
  // Counting from zero replaces any earlier checklist. Value A is 1 for a folder and 0 for a file,
  // and the loop stops as soon as the checklist refuses an entry.
  Checklist.count = 0;
  while (!FileSearchState.failed && FileSearchState.status != -1) {
    const platform::FolderEntry& entry = FileSearchState.current;
    if (!AppendFileChecklistEntry(entry.name, (entry.attributes & platform::kAttributeFolder) != 0 ? 1 : 0))
      break;
    NextFileSearch();
  }
  // Unlike DIR, this closes the search, so FIND NEXT does nothing and GET FILE NAME$ is empty
  // until the next FIND FIRST.
  CloseFileSearch();
  Checklist.exists = 1;
  Checklist.hasValues = 1;
  Checklist.hasStrings = 1;
  return at + 1;
}

Pc CmdPerformChecklistForDrives(Pc at) {
  Checklist.count = 0;
  // There is a single entry with A = -1, and hasValues stays 0.
  AppendFileChecklistEntry(kDriveName, -1);
  Checklist.exists = 1;
  Checklist.hasValues = 0;
  Checklist.hasStrings = 1;
  return at + 1;
}

Pc CmdFindFirst(Pc at) {
  StartFileSearch();
  return at + 1;
}

Pc CmdFindNext(Pc at) {
  // Without an open search, FIND NEXT does nothing and raises nothing.
  if (!FileSearchState.open) return at + 1;
  if (FileSearchState.status == -1) {
    RaiseRuntimeError(kErrorNoMoreFiles);
    return at + 1;
  }
  NextFileSearch();
  return at + 1;
}

Pc CmdMakeFile(Pc at) {
  Operands in(at);
  if (!MakeFile(Text(in.String()))) RaiseRuntimeWarning(kWarningMakeFile);
  return in.Next();
}

// A file that is still there afterwards raises the warning, whatever the deletion answered.
Pc CmdDeleteFile(Pc at) {
  Operands in(at);
  const std::string name = Text(in.String());
  // A missing file raises the warning without any deletion being tried.
  const bool deleted = FileExists(name) && platform::DeleteFile(platform::ResolvePath(name));
  if (!deleted) RaiseRuntimeWarning(kWarningDeleteFile);
  return in.Next();
}

Pc CmdCopyFile(Pc at) {
  Operands in(at);
  const std::string source = Text(in.String());
  const std::string target = Text(in.String());
  if (!CopyFileChecked(source, target)) RaiseRuntimeWarning(kWarningFileExists);
  return in.Next();
}

Pc MoveOrRename(Pc at, RuntimeErrorCode failure) {
  Operands in(at);
  const std::string source = Text(in.String());
  const std::string target = Text(in.String());
  // The existence check comes first, so an existing file or folder at the target is never
  // replaced. The caller picks the failure code: 8024 for rename, 8025 for move.
  if (PathExists(target)) {
    RaiseRuntimeWarning(kWarningFileExists);
  } else if (!MoveFileCmd(source, target)) {
    RaiseRuntimeWarning(failure);
  }
  return in.Next();
}

Pc CmdRenameFile(Pc at) { return MoveOrRename(at, kWarningRename); }
Pc CmdMoveFile(Pc at) { return MoveOrRename(at, kWarningMove); }

// Replaces one byte in place; the file's length never changes.
Pc CmdWriteByteToFile(Pc at) {
  Operands in(at);
  const std::string name = Text(in.String());
  const int32_t position = in.Int();
  const int32_t value = in.Int();
  // Only a missing file warns. A file that exists but cannot be opened for writing is passed over
  // silently.
  if (!FileExists(name)) {
    RaiseRuntimeWarning(kWarningFileMissing);
    return in.Next();
  }
  const std::string host = platform::ResolvePath(name);
  platform::OpenFile file =
      platform::OpenFile::Open(host, platform::Disposition::OpenExisting, platform::Direction::Write);
  if (!file.IsOpen()) return in.Next();
  // A position outside 0..size-1 writes nothing. For a 10-byte file, position 10 is refused rather
  // than growing the file. Only the low byte of `value` is kept, so 300 writes 44.
  if (position >= 0 && position < file.Size() && file.Seek(static_cast<uint64_t>(position))) {
    const auto byte = static_cast<unsigned char>(value & 0xFF);
    file.Write(&byte, 1);
  }
  return in.Next();
}

Pc CmdReadByteFromFile(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const std::string name = Text(in.String());
  const int32_t position = in.Int();
  if (!FileExists(name)) {
    RaiseRuntimeWarning(kWarningFileMissing);
    return in.Next();
  }
  platform::OpenFile file = platform::OpenFile::Open(
      platform::ResolvePath(name), platform::Disposition::OpenExisting, platform::Direction::Read);
  if (!file.IsOpen()) return in.Next();
  // The byte is read as signed, so values 128..255 come back as -128..-1; for example, 0xFF gives
  // -1. When the file is missing or will not open, `result` is left as it was.
  signed char byte = 0;
  if (position >= 0 && position < file.Size() && file.Seek(static_cast<uint64_t>(position)) &&
      file.Read(&byte, 1) == 1) {
    result = byte;
  } else {
    result = 0;
  }
  return in.Next();
}

Pc CmdMakeDirectory(Pc at) {
  Operands in(at);
  if (!MakeDirectory(Text(in.String()))) RaiseRuntimeWarning(kWarningMakeDirectory);
  return in.Next();
}

// A folder still there afterwards raises the warning as a missing one does.
Pc DeleteDirectoryCommand(Pc at, int32_t operands) {
  Operands in(at);
  const std::string path = Text(in.String());
  // The two-operand form reads its second operand and ignores it, so both forms delete the same
  // way.
  in.Skip(operands - 1);
  if (!DeleteDirectory(path)) RaiseRuntimeWarning(kWarningDeleteDirectory);
  return in.Next();
}

Pc CmdDeleteDirectoryS(Pc at) { return DeleteDirectoryCommand(at, 1); }
Pc CmdDeleteDirectorySL(Pc at) { return DeleteDirectoryCommand(at, 2); }

Pc ExecuteFileCommand(Pc at, bool keep) {
  Operands in(at);
  const std::string file = Text(in.String());
  const std::string parameters = Text(in.String());
  const std::string folder = Text(in.String());
  // The keeping form's fourth operand is skipped; `keep` itself is what reaches LaunchProgram.
  if (keep) in.Skip(1);
  if (!ExecuteFile(file, parameters, folder, keep)) RaiseRuntimeWarning(kWarningExecute);
  return in.Next();
}

Pc CmdExecuteFileSSS(Pc at) { return ExecuteFileCommand(at, false); }
Pc CmdExecuteFileSSSL(Pc at) { return ExecuteFileCommand(at, true); }

Pc CmdGetDirStr(Pc at) {
  Operands in(at);
  StoreStringResult(in.String(), platform::CurrentFolder());
  return in.Next();
}

Pc CmdGetFileNameStr(Pc at) {
  Operands in(at);
  // The name comes from the current entry while the search is open; once it is closed the result
  // is an empty text.
  StoreStringResult(in.String(), FileSearchState.open ? FileSearchState.current.name : std::string());
  return in.Next();
}

Pc CmdGetFileType(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  // The result is -1 with no search or after its end, 1 for a folder and 0 for a file.
  if (!FileSearchState.open || FileSearchState.status == -1) {
    result = -1;
  } else {
    result = (FileSearchState.current.attributes & platform::kAttributeFolder) != 0 ? 1 : 0;
  }
  return in.Next();
}

Pc CmdGetFileDateStr(Pc at) {
  Operands in(at);
  // A date is given only for a current entry that has a name. It is formatted by CtimeText from
  // the entry's last-write time.
  StoreStringResult(in.String(), FileSearchState.open && !FileSearchState.current.name.empty()
                                     ? platform::CtimeText(FileSearchState.current.lastWrite)
                                     : std::string());
  return in.Next();
}

Pc CmdFileExist(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  result = FileExists(Text(in.String())) ? 1 : 0;
  return in.Next();
}

Pc CmdFileSize(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  result = GetFileSizeCmd(Text(in.String()));
  return in.Next();
}

Pc CmdPathExist(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  result = PathExists(Text(in.String())) ? 1 : 0;
  return in.Next();
}

// CD and SET DIR share one handler.
constexpr CommandRegistration kFileSystemCommands[] = {
    {kCmdSetDir, CmdSetDir},
    {kCmdDir, CmdDir},
    {kCmdDrivelist, CmdDrivelist},
    {kCmdPerformChecklistForFiles, CmdPerformChecklistForFiles},
    {kCmdPerformChecklistForDrives, CmdPerformChecklistForDrives},
    {kCmdFindFirst, CmdFindFirst},
    {kCmdFindNext, CmdFindNext},
    {kCmdCd, CmdSetDir},
    {kCmdMakeFile, CmdMakeFile},
    {kCmdDeleteFile, CmdDeleteFile},
    {kCmdCopyFile, CmdCopyFile},
    {kCmdRenameFile, CmdRenameFile},
    {kCmdMoveFile, CmdMoveFile},
    {kCmdWriteByteToFile, CmdWriteByteToFile},
    {kCmdMakeDirectory, CmdMakeDirectory},
    {kCmdDeleteDirectoryS, CmdDeleteDirectoryS},
    {kCmdDeleteDirectorySL, CmdDeleteDirectorySL},
    {kCmdExecuteFileSSS, CmdExecuteFileSSS},
    {kCmdExecuteFileSSSL, CmdExecuteFileSSSL},
    {kCmdGetDirStr, CmdGetDirStr},
    {kCmdGetFileNameStr, CmdGetFileNameStr},
    {kCmdGetFileType, CmdGetFileType},
    {kCmdGetFileDateStr, CmdGetFileDateStr},
    {kCmdFileExist, CmdFileExist},
    {kCmdFileSize, CmdFileSize},
    {kCmdPathExist, CmdPathExist},
    {kCmdReadByteFromFile, CmdReadByteFromFile},
};

}  // namespace

// Every field goes back to the state of a search never started. Clearing `entries` releases the
// listing, and status -1 makes the type query answer -1.
void CloseFileSearch() {
  FileSearchState.open = false;
  FileSearchState.failed = false;
  FileSearchState.status = -1;
  FileSearchState.current = {};
  FileSearchState.entries.clear();
  FileSearchState.next = 0;
}

bool ExecuteFile(const std::string& file, const std::string& parameters, const std::string& folder,
                 bool keep) {
  const std::string host = platform::ResolvePath(file);
  // An empty folder is passed on as empty rather than resolved; the file and a non-empty folder go
  // through the same path resolution.
  const std::string inFolder = folder.empty() ? std::string() : platform::ResolvePath(folder);
  return platform::LaunchProgram(host, parameters, inFolder, keep);
}

constinit const CommandFamily kFileSystemFamily{kFileSystemCommands, {}};

}  // namespace qm
