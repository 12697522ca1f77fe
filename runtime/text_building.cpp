// Building string results (see text_building.h).
#include "runtime/text_building.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/allocated_bytes.h"
#include "runtime/value_text.h"

namespace qm {

char* NewTextOfLength(std::size_t length) {
  char* text = static_cast<char*>(std::malloc(length + 1));
  if (text == nullptr) throw std::bad_alloc();
  text[length] = '\0';
  return text;
}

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
  const std::size_t room = platform::AllocatedBytes(cell.s);
  if (length < room && !Overlaps(cell.s, room, first) && !Overlaps(cell.s, room, second)) {
    if (!first.empty()) std::memcpy(cell.s, first.data(), first.size());
    if (!second.empty()) std::memcpy(cell.s + first.size(), second.data(), second.size());
    cell.s[length] = '\0';
    return;
  }
  ReplaceCellText(cell, NewJoinedText(first, second));
}

void ReplaceCellText(ValueCell& cell, char* owned) {
  FreeText(cell.s);
  cell.s = owned;
}

}  // namespace qm
