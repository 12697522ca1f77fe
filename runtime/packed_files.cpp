// The packed-file table: reading and checking a pack, the name lookups and the extracted copies.
#include "runtime/packed_files.h"

#include <algorithm>
#include <system_error>

#include "platform/byte_reader.h"
#include "platform/file_status.h"
#include "platform/files.h"
#include "platform/safe_file_write.h"
#include "runtime/settings.h"

namespace qm {
namespace {

// The loaded table, or null when there is none. Loading, installing and closing replace it, and
// each replacement deletes the old table's extracted copies.
std::unique_ptr<PackedFileTable> gTable;

// The error text is optional: a null `error` just drops the message.
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Only ASCII capitals change, so the result does not depend on the locale.
char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = LowerLetter(c);
  return lowered;
}

// A requested name as entry names are stored: lower-case, "\" between folders.
std::string PackedNameOf(const std::string& name) {
  // For example, "Media/Hero.BMP" becomes "media\hero.bmp".
  std::string packed = Lowered(name);
  for (char& c : packed) {
    if (c == '/') c = '\\';
  }
  return packed;
}

// The part of an entry name after its last "\"; a "\" at the very start does not count, so a name
// whose only "\" is its first character stays whole.
std::string_view LastPart(std::string_view name) {
  // "gfx\hero.bmp" gives "hero.bmp", while "\hero.bmp" and "hero.bmp" are returned whole.
  const size_t slash = name.rfind('\\');
  if (slash == std::string_view::npos || slash == 0) return name;
  return name.substr(slash + 1);
}

// An ending fit for a file name: letters and digits only, at most 8 of them ("dat" otherwise).
std::string SafeEnding(const std::string& ending) {
  std::string safe;
  for (char c : ending) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // A dot, any other sign or a ninth character rejects the whole ending. So "PNG" gives "png",
    // but "tar.gz" and "longending" give "dat".
    if (!letterOrDigit || safe.size() == 8) return "dat";
    safe += LowerLetter(c);
  }
  return safe.empty() ? "dat" : safe;
}

// The settings' folder is used first, then the platform's private one. A slash is added so that
// names can be appended; an empty result stays empty, and ExtractEntry then refuses it.
std::string ExtractionFolder() {
  std::string folder = TempFolder();
  if (folder.empty()) folder = platform::PrivateTempFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The low word comes first, matching the little-endian file.
uint64_t U64(platform::ByteReader& reader) {
  const uint64_t low = reader.U32();
  return low | uint64_t{reader.U32()} << 32;
}

// Where the executable image at `path` ends by its own headers (a 64-bit little-endian ELF file:
// the furthest of its section header table and its segments), or 0 when it is no such file. A built
// game's pack starts exactly there; `strip`, `objcopy` and `install -s` rewrite the image and drop
// what follows it.
uint64_t ExecutableImageEnd(const std::string& path) {
  constexpr size_t kHeaderBytes = 64, kSegmentHeaderBytes = 56;
  const platform::FileBytes header = platform::ReadFileRange(path, 0, kHeaderBytes);
  // Byte 4 equal to 2 marks the ELF 64-bit class, and byte 5 equal to 1 marks little-endian data.
  if (!header.Ok() || header.bytes.size() != kHeaderBytes ||
      header.bytes.compare(0, 4,
                           "\x7f"
                           "ELF") != 0 ||
      header.bytes[4] != 2 || header.bytes[5] != 1) {
    return 0;
  }
  platform::ByteReader reader(header.bytes);
  // e_phoff is at offset 32 and e_shoff at offset 40.
  reader.Seek(32);
  const uint64_t segmentsAt = U64(reader), sectionsAt = U64(reader);
  // From offset 54 come e_phentsize, e_phnum, e_shentsize and e_shnum, in that order.
  reader.Seek(54);
  const uint16_t segmentBytes = reader.U16(), segments = reader.U16();
  const uint16_t sectionBytes = reader.U16(), sections = reader.U16();
  if (reader.Failed() || segmentBytes != kSegmentHeaderBytes) return 0;
  // The section table's end: at 10000 with 30 entries of 64 bytes, it ends at 11920.
  uint64_t end = sections == 0 ? 0 : sectionsAt + uint64_t{sections} * sectionBytes;
  const platform::FileBytes table =
      platform::ReadFileRange(path, segmentsAt, size_t{segments} * segmentBytes);
  if (!table.Ok() || table.bytes.size() != size_t{segments} * segmentBytes) return 0;
  platform::ByteReader segment(table.bytes);
  for (uint16_t i = 0; i < segments; ++i) {
    // Each segment's p_offset is at byte 8 and its p_filesz at byte 32.
    segment.Seek(size_t{i} * segmentBytes + 8);
    const uint64_t offset = U64(segment);
    segment.Seek(size_t{i} * segmentBytes + 32);
    end = std::max(end, offset + U64(segment));
  }
  // One failed read anywhere makes the whole answer 0.
  return segment.Failed() ? 0 : end;
}

}  // namespace

// Entries are read in order, each as a name length (counting a closing NUL), the name, a data size
// and the data, until the trailer: a zero word and the runtime size. The table owns `block_`, and
// each entry records only the offset of its data in it.
std::unique_ptr<PackedFileTable> PackedFileTable::FromPack(std::string pack, uint32_t runtimeSize,
                                                           std::string* error) {
  std::unique_ptr<PackedFileTable> table(new PackedFileTable());
  table->block_ = std::move(pack);
  const std::string& block = table->block_;
  if (block.size() < kPackTrailerBytes) {
    SetError(error, "the pack has no trailer");
    return nullptr;
  }
  const size_t trailerAt = block.size() - kPackTrailerBytes;
  platform::ByteReader reader(block);
  while (reader.Position() < trailerAt) {
    const size_t entryAt = reader.Position();
    const uint32_t nameBytes = reader.U32();
    // A zero name length ends the loop early. The position check below then refuses the pack,
    // because the trailer is not reached.
    if (nameBytes == 0) break;  // a trailer before the end: refused below
    // The name may have at most kMaxPackedNameLength characters plus its NUL.
    if (nameBytes > kMaxPackedNameLength + 1) {
      SetError(error, "the name of the entry at byte " + std::to_string(entryAt) + " is too long");
      return nullptr;
    }
    std::string_view name = reader.Bytes(nameBytes);
    // A truncated name stops the loop, and the trailer check then refuses the pack.
    if (reader.Failed() || reader.Position() > trailerAt) break;
    // The NUL must be the last byte and the only one: "a.bmp\0" passes, while "a\0b\0" or a name
    // with no NUL fails.
    if (name.find('\0') != name.size() - 1) {
      SetError(error, "the name of the entry at byte " + std::to_string(entryAt) + " is not one text");
      return nullptr;
    }
    const uint32_t size = reader.U32();
    // The size is compared with the bytes left before the trailer by subtraction, so a huge size
    // cannot wrap the position.
    if (reader.Failed() || reader.Position() > trailerAt || size > trailerAt - reader.Position()) {
      SetError(error, "the data of the entry at byte " + std::to_string(entryAt) + " reach past the pack");
      return nullptr;
    }
    // Stored as lookups compare: lower-case, and "/" (which a builder never writes) as "\".
    table->entries_.push_back(
        {PackedNameOf(std::string(name.substr(0, name.size() - 1))), reader.Position(), size});
    reader.Skip(size);
  }
  platform::ByteReader trailer(std::string_view(block).substr(trailerAt));
  const uint32_t end = trailer.U32();
  const uint32_t recordedSize = trailer.U32();
  // The entries must end exactly at the trailer, and the trailer must record the runtime size the
  // caller expects.
  if (reader.Position() != trailerAt || end != 0 || recordedSize != runtimeSize) {
    SetError(error, "the entries do not end at the pack's trailer");
    return nullptr;
  }
  if (table->entries_.empty()) {
    SetError(error, "the pack holds no program");
    return nullptr;
  }
  return table;
}

// Extracted copies last only as long as their table.
PackedFileTable::~PackedFileTable() {
  for (const auto& [key, path] : extracted_) platform::RemoveFile(path);
}

// The search is linear, so with duplicate names the first entry wins.
int PackedFileTable::FindEntry(const std::string& name) const {
  const std::string wanted = PackedNameOf(name);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].name == wanted) return static_cast<int>(i);
  }
  return -1;
}

// Only the part after an entry's last "\" is compared, with the name lowered but its "/" left as
// is.
int PackedFileTable::FindEntryByBareName(const std::string& name) const {
  const std::string wanted = Lowered(name);
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (LastPart(entries_[i].name) == wanted) return static_cast<int>(i);
  }
  return -1;
}

bool PackedFileTable::ExtractEntry(int index, const std::string& ending, const std::string& folder,
                                   std::string& path) {
  if (index < 0 || static_cast<size_t>(index) >= entries_.size() || folder.empty()) return false;
  const PackedFileEntry& entry = entries_[static_cast<size_t>(index)];
  const std::string safeEnding = SafeEnding(ending);
  // Copies are keyed by entry and ending, so one entry asked for under two endings gets two files.
  const auto key = std::make_pair(index, safeEnding);
  // A known copy is reused only while it is still a regular file of the entry's size. Otherwise it
  // is written again.
  if (auto known = extracted_.find(key);
      known != extracted_.end() && platform::IsRegularFileOfSize(known->second, entry.size)) {
    path = known->second;
    return true;
  }
  std::string file = folder;
  if (file.back() != '/') file += '/';
  // Index 3 with ending "png" becomes "<folder>/_virtual3.png".
  file += "_virtual" + std::to_string(index) + "." + safeEnding;
  // When the write fails, nothing is recorded and the caller gets false.
  if (!platform::WriteNewPrivateFile(file, Data(entry))) return false;
  extracted_[key] = file;
  path = file;
  return true;
}

bool ReadPackTrailer(std::string_view trailer, uint64_t fileSize, uint32_t& runtimeSize, std::string* error) {
  if (fileSize < kPackTrailerBytes || trailer.size() != kPackTrailerBytes) {
    SetError(error, "the file is too short to hold a pack");
    return false;
  }
  platform::ByteReader reader(trailer);
  const uint32_t end = reader.U32();
  runtimeSize = reader.U32();
  // The recorded runtime size must leave room for the trailer within the file.
  if (end != 0 || runtimeSize > fileSize - kPackTrailerBytes) {
    SetError(error, "the file ends in no pack trailer");
    return false;
  }
  return true;
}

PackedFileTable* PackedFileTableInstance() { return gTable.get(); }

bool LoadPackedFileTable(const std::string& path, std::string* error) {
  // Closing first means a failed load leaves no table, not the previous one.
  ClosePackedFileTable();
  uint64_t fileSize = 0;
  int failure = 0;
  if (!platform::RegularFileSize(path, fileSize, failure)) {
    SetError(error, path + ": " + std::generic_category().message(failure));
    return false;
  }
  if (fileSize < kPackTrailerBytes) {
    SetError(error, "the file is too short to hold a pack");
    return false;
  }
  platform::FileBytes tail = platform::ReadFileRange(path, fileSize - kPackTrailerBytes, kPackTrailerBytes);
  if (!tail.Ok()) {
    SetError(error, path + ": " + platform::DescribeReadFailure(tail));
    return false;
  }
  // Nothing behind the executable's own bytes: the program was cut off, or never packed.
  const uint64_t imageEnd = ExecutableImageEnd(path);
  if (imageEnd != 0 && imageEnd >= fileSize) {
    SetError(error,
             "nothing follows the runtime's own bytes; strip, objcopy and install -s cut off the "
             "program packed behind them");
    return false;
  }
  uint32_t runtimeSize = 0;
  if (!ReadPackTrailer(tail.bytes, fileSize, runtimeSize, error)) return false;
  // The pack must start exactly where the executable's own bytes end.
  if (imageEnd != 0 && runtimeSize != imageEnd) {
    SetError(error, "the pack's trailer does not point at the end of the runtime's own bytes");
    return false;
  }
  platform::FileBytes pack =
      platform::ReadFileRange(path, runtimeSize, static_cast<size_t>(fileSize - runtimeSize));
  if (!pack.Ok()) {
    SetError(error, path + ": " + platform::DescribeReadFailure(pack));
    return false;
  }
  // The table is left null when FromPack refuses the pack.
  gTable = PackedFileTable::FromPack(std::move(pack.bytes), runtimeSize, error);
  return gTable != nullptr;
}

void InstallPackedFileTable(std::unique_ptr<PackedFileTable> table) {
  ClosePackedFileTable();
  gTable = std::move(table);
}

void ClosePackedFileTable() { gTable.reset(); }

namespace {

// Extracts the first matching entry whose copy can be written.
bool ResolveWith(std::string& name, const std::string& ending, bool bareName) {
  // Without a table nothing resolves, and `name` is left as it was.
  if (!gTable) return false;
  const std::string folder = ExtractionFolder();
  const std::string wanted = bareName ? Lowered(name) : PackedNameOf(name);
  const auto& entries = gTable->Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    // Bare lookups compare the last part of each entry name; full lookups compare the whole name.
    if ((bareName ? LastPart(entries[i].name) : std::string_view(entries[i].name)) != wanted) continue;
    std::string path;
    // When a copy cannot be written, the next matching entry is tried. `name` changes only on
    // success.
    if (gTable->ExtractEntry(static_cast<int>(i), ending, folder, path)) {
      name = path;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ResolvePackedFileName(std::string& name, const std::string& ending) {
  return ResolveWith(name, ending, false);
}

bool ResolvePackedFileNameByBareName(std::string& name, const std::string& ending) {
  return ResolveWith(name, ending, true);
}

// Nothing is returned when the name is not packed or no copy could be written.
std::optional<std::string> PackedCopyOf(const std::string& name, const std::string& ending) {
  std::string resolved = name;
  if (ResolvePackedFileName(resolved, ending)) return resolved;
  return std::nullopt;
}

std::string ResolveMediaPath(const std::string& name, const std::string& ending) {
  std::string resolved = name;
  if (ResolvePackedFileName(resolved, ending)) return resolved;
  // A name that is not packed is resolved on disk by the platform.
  return platform::ResolvePath(name);
}

}  // namespace qm
