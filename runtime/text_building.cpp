// Building string results (see text_building.h).
#include "runtime/text_building.h"

#include <cstdint>
#include <cstring>

#include "runtime/value_text.h"

namespace qm {

char* NewJoinedText(std::string_view first, std::string_view second) {
  char* text = NewTextOfLength(first.size() + second.size());
  if (!first.empty()) std::memcpy(text, first.data(), first.size());
  if (!second.empty()) std::memcpy(text + first.size(), second.data(), second.size());
  return text;
}

namespace {

// Whether any byte of `part` lies in the `bytes` bytes at `block`.
bool Overlaps(const char* block, std::size_t bytes, std::string_view part) {
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const auto partStart = reinterpret_cast<std::uintptr_t>(part.data());
  return !part.empty() && partStart < start + bytes && start < partStart + part.size();
}

}  // namespace

void StoreJoinedText(ValueCell& cell, std::string_view first, std::string_view second) {
  const std::size_t length = first.size() + second.size();
  if (cell.s != nullptr) {
    TextHeader& header = HeaderOfText(cell.s);
    const std::size_t room = header.room;
    // (The second part is written after the first, so only a second part inside the block
    // could be overwritten before it is read; a first part inside it is moved safely.)
    if (length <= room && !Overlaps(cell.s, room + 1, second)) {
      if (!first.empty() && first.data() != cell.s) std::memmove(cell.s, first.data(), first.size());
      if (!second.empty()) std::memcpy(cell.s + first.size(), second.data(), second.size());
      cell.s[length] = '\0';
      header.length = static_cast<uint32_t>(length);
      return;
    }
  }
  ReplaceCellText(cell, NewJoinedText(first, second));
}

void ReplaceCellText(ValueCell& cell, char* owned) {
  FreeText(cell.s);
  cell.s = owned;
}

}  // namespace qm
