// The open-file commands: OPEN TO READ / WRITE and CLOSE FILE, the value and text reads and writes
// of numbered files, SKIP BYTES, FILE OPEN and FILE END. Every command checks the file number
// (W8213) and the slot (W8204) first, and skips all its operands on every path.
#include <cstdint>
#include <cstring>
#include <string>

#include "io/io_commands.h"
#include "io/open_file_table.h"
#include "io/read_targets.h"
#include "platform/files.h"
#include "resources/command_ids.h"
#include "runtime/command_dispatch.h"
#include "runtime/file_helpers.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kWarningFileExists = 106;

Pc OpenCommand(Pc at, bool forWriting) {
  Operands in(at);
  const int32_t number = in.Int();
  const std::string name = CellText(in.String());
  OpenFileSlot* slot = FileSlot(number);
  if (slot == nullptr) {
    RaiseRuntimeWarning(kWarningFileNumberRange);
  } else if (slot->IsOpen()) {
    RaiseRuntimeWarning(kWarningFileNumberInUse);
  } else if (forWriting && FileExists(name)) {
    RaiseRuntimeWarning(kWarningFileExists);
  } else if (!forWriting && !FileExists(name)) {
    RaiseRuntimeWarning(kWarningFileMissing);
  } else if (forWriting ? !slot->OpenToWrite(platform::ResolvePath(name))
                        : !slot->OpenToRead(platform::ResolvePath(name))) {
    RaiseRuntimeWarning(forWriting ? kWarningOpenToWriteFailed : kWarningOpenToReadFailed);
  }
  return in.Next();
}

Pc CmdOpenToRead(Pc at) { return OpenCommand(at, false); }
Pc CmdOpenToWrite(Pc at) { return OpenCommand(at, true); }

Pc CmdCloseFile(Pc at) {
  Operands in(at);
  if (OpenFileSlot* slot = CheckedFileSlot(in.Int())) slot->Close();
  return in.Next();
}

// ---- Single-value reads ----

// Reads `width` little-endian bytes. A read that delivered nothing sets the end flag; the bytes
// missing from a short read count as 0.
uint32_t ReadValue(OpenFileSlot& slot, int32_t width) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  const int64_t got = slot.Read(bytes, static_cast<uint64_t>(width));
  if (got < 0) RaiseRuntimeWarning(kWarningFileReadFailed);
  if (got == 0) slot.endFlag = 1;
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

template <int32_t width>
Pc ReadIntegerCommand(Pc at) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const Pc target = in.Next();
  in.Skip(1);
  if (slot == nullptr) return in.Next();
  StoreIntArgument(target, static_cast<int32_t>(ReadValue(*slot, width)));
  return in.Next();
}

Pc CmdReadByte(Pc at) { return ReadIntegerCommand<1>(at); }
Pc CmdReadWord(Pc at) { return ReadIntegerCommand<2>(at); }
Pc CmdReadLong(Pc at) { return ReadIntegerCommand<4>(at); }

Pc CmdReadFloat(Pc at) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const Pc target = in.Next();
  in.Skip(1);
  if (slot == nullptr) return in.Next();
  const uint32_t bits = ReadValue(*slot, 4);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  StoreFloatArgument(target, value);
  return in.Next();
}

// One text line: bytes from 32 up are the line; any lower byte ends it and is dropped, and after a
// CR the byte that follows is dropped too. The end of the file ends the line and sets the end flag.
// The line is kept whole, however long. False when a read failed (nothing is stored then).
bool ReadTextLine(OpenFileSlot& slot, std::string& line) {
  line.clear();
  for (;;) {
    bool failed = false;
    const int32_t byte = slot.ReadByte(failed);
    if (failed) return false;
    if (byte < 0) {
      slot.endFlag = 1;
      return true;
    }
    if (byte >= 32) {
      line.push_back(static_cast<char>(byte));
      continue;
    }
    if (byte == 13) {
      if (slot.ReadByte(failed) < 0) {
        if (failed) return false;
        slot.endFlag = 1;
      }
    }
    return true;
  }
}

Pc CmdReadString(Pc at) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const Pc target = in.Next();
  in.Skip(1);
  if (slot == nullptr) return in.Next();
  std::string line;
  if (!ReadTextLine(*slot, line)) {
    RaiseRuntimeWarning(kWarningFileReadFailed);
    return in.Next();
  }
  StoreStringArgument(target, line);
  return in.Next();
}

// Reads and drops `count` bytes (nothing for a count below 1); fewer than asked sets the end flag.
Pc CmdSkipBytes(Pc at) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const int32_t count = in.Int();
  if (slot == nullptr || count <= 0) return in.Next();
  char scratch[4096];
  int64_t left = count;
  while (left > 0) {
    const int64_t got = slot->Read(scratch, static_cast<uint64_t>(std::min<int64_t>(left, sizeof scratch)));
    if (got < 0) {
      RaiseRuntimeWarning(kWarningFileReadFailed);
      return in.Next();
    }
    if (got == 0) break;
    left -= got;
  }
  if (left > 0) slot->endFlag = 1;
  return in.Next();
}

// ---- Writes ----

template <int32_t width>
Pc WriteValueCommand(Pc at) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const auto value = static_cast<uint32_t>(in.Numeric().i);
  if (slot == nullptr) return in.Next();
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16),
                                  static_cast<unsigned char>(value >> 24)};
  if (!slot->Write(bytes, width)) RaiseRuntimeWarning(kWarningFileWriteFailed);
  return in.Next();
}

Pc CmdWriteByte(Pc at) { return WriteValueCommand<1>(at); }
Pc CmdWriteWord(Pc at) { return WriteValueCommand<2>(at); }
Pc CmdWriteLong(Pc at) { return WriteValueCommand<4>(at); }

// The whole text, then CR LF; each failed write raises its warning.
Pc CmdWriteString(Pc at) {
  Operands in(at);
  OpenFileSlot* slot = CheckedFileSlot(in.Int());
  const char* text = CellText(in.String());
  if (slot == nullptr) return in.Next();
  if (!slot->Write(text, std::strlen(text))) RaiseRuntimeWarning(kWarningFileWriteFailed);
  if (!slot->Write("\r\n", 2)) RaiseRuntimeWarning(kWarningFileWriteFailed);
  return in.Next();
}

// ---- Queries: a number outside 1..32 leaves the result as it was ----

int32_t IsOpen(const OpenFileSlot& slot) { return slot.IsOpen() ? 1 : 0; }
int32_t IsAtEnd(const OpenFileSlot& slot) { return slot.endFlag == 1 ? 1 : 0; }

// FILE OPEN and FILE END: the answer of the numbered slot.
template <int32_t (*Answer)(const OpenFileSlot&)>
Pc CmdFileQuery(Pc at) {
  Operands in(at);
  int32_t& result = in.Int();
  const OpenFileSlot* slot = FileSlot(in.Int());
  if (slot == nullptr) {
    RaiseRuntimeWarning(kWarningFileNumberRange);
  } else {
    result = Answer(*slot);
  }
  return in.Next();
}

constexpr CommandRegistration kOpenFileCommands[] = {
    {kCmdOpenToRead, CmdOpenToRead},      {kCmdOpenToWrite, CmdOpenToWrite},
    {kCmdCloseFile, CmdCloseFile},        {kCmdReadByte, CmdReadByte},
    {kCmdReadWord, CmdReadWord},          {kCmdReadLong, CmdReadLong},
    {kCmdReadFile, CmdReadLong},          {kCmdReadFloat, CmdReadFloat},
    {kCmdReadString, CmdReadString},      {kCmdSkipBytes, CmdSkipBytes},
    {kCmdWriteByte, CmdWriteByte},        {kCmdWriteWord, CmdWriteWord},
    {kCmdWriteLong, CmdWriteLong},        {kCmdWriteFile, CmdWriteLong},
    {kCmdWriteFloat, CmdWriteLong},       {kCmdWriteString, CmdWriteString},
    {kCmdFileOpen, CmdFileQuery<IsOpen>}, {kCmdFileEnd, CmdFileQuery<IsAtEnd>},
};

// The reads store through the element address their target's fetch records.
constexpr CommandHandler kOpenFileReaders[] = {CmdReadByte, CmdReadWord, CmdReadLong, CmdReadFloat,
                                               CmdReadString};

}  // namespace

constinit const CommandFamily kOpenFileFamily{kOpenFileCommands, {}, {}, kOpenFileReaders};

}  // namespace qm
