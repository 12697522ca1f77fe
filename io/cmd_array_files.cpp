// LOAD ARRAY and SAVE ARRAY: a whole integer or float array as its raw 4-byte elements, a string
// array as one CR LF line per element. The array operand is written as an element of the array;
// the fetch of that element stands just before the command, so the array variable's word is the
// third word before the command's first operand.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "io/io_commands.h"
#include "platform/byte_reader.h"
#include "platform/files.h"
#include "platform/safe_file_write.h"
#include "resources/command_ids.h"
#include "runtime/arrays.h"
#include "runtime/command_dispatch.h"
#include "runtime/interpreter.h"
#include "runtime/packed_files.h"
#include "runtime/runtime_errors.h"
#include "runtime/value_text.h"

namespace qm {
namespace {

constexpr RuntimeErrorCode kErrorArrayFile = 104;
constexpr RuntimeErrorCode kErrorNoSuchArray = 109;
// The longest line a string element takes from a file.
constexpr size_t kMaxLine = 255;
// Array files are read whole; none can usefully exceed the largest array.
constexpr size_t kMaxArrayFileBytes = static_cast<size_t>(kMaxArrayBytes);

// The progress of the string load, kept where STATISTIC finds it should a fault stop the command.
enum LoadProgress : int32_t {
  kLoadEntered = 15001,
  kLoadFindingArray = 15002,
  kLoadOpening = 15003,
  kLoadOpenFailed = 15005,
  kLoadReading = 15008,
  kLoadClosed = 15010,
  kLoadLineStart = 15011,
  kLoadLineStored = 15017,
  kLoadRemainingStart = 15018,
  kLoadRemainingDone = 15023,
  kLoadBufferFreed = 15024,
  kLoadLeft = 15025,
};

// The array of the command at `at` when it is dimensioned and of `kind`; nullptr after error 109.
ArrayEntry* CommandArray(Pc at, ArrayElementKind kind) {
  const int32_t index = ArrayIndexOf(ProgramWordAt(WordIndexOf(at) - 2));
  ArrayEntry* entry = ProgramArrays.Find(index);
  if (entry == nullptr || !entry->IsDimensioned() || ArrayKindOf(index) != kind) {
    RaiseRuntimeError(kErrorNoSuchArray);
    return nullptr;
  }
  return entry;
}

// The file's bytes; false (error 104 raised, nothing created) when it cannot be read.
bool ReadArrayFile(const std::string& name, std::string& bytes) {
  platform::FileBytes file = platform::ReadWholeFile(ResolveMediaPath(name, "dat"), kMaxArrayFileBytes);
  if (!file.Ok()) {
    RaiseRuntimeError(kErrorArrayFile);
    return false;
  }
  bytes = std::move(file.bytes);
  return true;
}

Pc LoadNumbers(Pc at, ArrayElementKind kind) {
  Operands in(at);
  const std::string name = CellText(in.String());
  in.Skip(1);
  ArrayEntry* array = CommandArray(at, kind);
  std::string bytes;
  if (array == nullptr || !ReadArrayFile(name, bytes)) return in.Next();
  const auto count = static_cast<size_t>(array->header.elementCount);
  const size_t fromFile = std::min(count, bytes.size() / 4);
  std::memcpy(array->storage, bytes.data(), fromFile * 4);
  std::memset(static_cast<char*>(array->storage) + fromFile * 4, 0, (count - fromFile) * 4);
  return in.Next();
}

// The next line of `text` from `position`: up to CR LF, LF or the end, at most 255 characters kept;
// `position` moves past the line's end.
std::string_view NextLine(std::string_view text, size_t& position) {
  const size_t end = std::min(text.find('\n', position), text.size());
  size_t lineEnd = end;
  if (lineEnd > position && text[lineEnd - 1] == '\r' && lineEnd < text.size()) --lineEnd;
  const std::string_view line = text.substr(position, std::min(lineEnd - position, kMaxLine));
  position = end < text.size() ? end + 1 : end;
  return line;
}

void StoreElementText(char*& element, std::string_view text) {
  char* copy = NewText(text);
  FreeText(element);
  element = copy;
}

Pc CmdLoadArraySS(Pc at) {
  InternalErrorCode = kLoadEntered;
  Operands in(at);
  const std::string name = CellText(in.String());
  in.Skip(1);
  InternalErrorCode = kLoadFindingArray;
  ArrayEntry* array = CommandArray(at, ArrayElementKind::String);
  if (array == nullptr) return in.Next();
  InternalErrorCode = kLoadOpening;
  std::string bytes;
  if (!ReadArrayFile(name, bytes)) {
    InternalErrorCode = kLoadOpenFailed;
    return in.Next();
  }
  InternalErrorCode = kLoadClosed;
  char** texts = array->Texts();
  const auto count = static_cast<size_t>(array->header.elementCount);
  size_t position = 0, element = 0;
  for (; element < count && position < bytes.size(); ++element) {
    InternalErrorCode = kLoadLineStart;
    StoreElementText(texts[element], NextLine(bytes, position));
    InternalErrorCode = kLoadLineStored;
  }
  InternalErrorCode = kLoadRemainingStart;
  for (; element < count; ++element) StoreElementText(texts[element], "");
  InternalErrorCode = kLoadRemainingDone;
  bytes.clear();
  InternalErrorCode = kLoadBufferFreed;
  InternalErrorCode = kLoadLeft;
  return in.Next();
}

// The new file replaces the old one only once it is whole: a failed save keeps the old file.
void SaveBytes(const std::string& name, std::string_view bytes) {
  if (!platform::WriteFileReplacing(platform::ResolvePath(name), bytes)) RaiseRuntimeError(kErrorArrayFile);
}

Pc SaveNumbers(Pc at, ArrayElementKind kind) {
  Operands in(at);
  const std::string name = CellText(in.String());
  in.Skip(1);
  const ArrayEntry* array = CommandArray(at, kind);
  if (array == nullptr) return in.Next();
  SaveBytes(name, std::string_view(static_cast<const char*>(array->storage),
                                   static_cast<size_t>(array->header.elementCount) * 4));
  return in.Next();
}

Pc CmdSaveArraySS(Pc at) {
  Operands in(at);
  const std::string name = CellText(in.String());
  in.Skip(1);
  const ArrayEntry* array = CommandArray(at, ArrayElementKind::String);
  if (array == nullptr) return in.Next();
  std::string bytes;
  for (int32_t i = 0; i < array->header.elementCount; ++i) {
    if (const char* text = array->Texts()[i]) bytes.append(text);
    bytes.append("\r\n");
  }
  SaveBytes(name, bytes);
  return in.Next();
}

Pc CmdLoadArraySL(Pc at) { return LoadNumbers(at, ArrayElementKind::Integer); }
Pc CmdLoadArraySF(Pc at) { return LoadNumbers(at, ArrayElementKind::Float); }
Pc CmdSaveArraySL(Pc at) { return SaveNumbers(at, ArrayElementKind::Integer); }
Pc CmdSaveArraySF(Pc at) { return SaveNumbers(at, ArrayElementKind::Float); }

constexpr CommandRegistration kArrayFileCommands[] = {
    {kCmdLoadArraySL, CmdLoadArraySL}, {kCmdLoadArraySF, CmdLoadArraySF}, {kCmdLoadArraySS, CmdLoadArraySS},
    {kCmdSaveArraySL, CmdSaveArraySL}, {kCmdSaveArraySF, CmdSaveArraySF}, {kCmdSaveArraySS, CmdSaveArraySS},
};

}  // namespace

constinit const CommandFamily kArrayFileFamily{kArrayFileCommands, {}};

}  // namespace qm
