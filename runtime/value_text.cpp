// Owned texts of string cells.
#include "runtime/value_text.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/allocated_bytes.h"

namespace qm {

char* NewText(std::string_view text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) throw std::bad_alloc();
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

void FreeText(char*& text) {
  std::free(text);
  text = nullptr;
}

// A result that fits the cell's own block is written into it, so a loop of string results stops
// allocating once each cell's block has grown to its longest text. `text` may lie inside that
// block (MID$ of a text into the same cell): memmove copies overlapping bytes correctly.
void StoreStringResult(ValueCell& cell, std::string_view text) {
  if (cell.s != nullptr && text.size() < platform::AllocatedBytes(cell.s)) {
    if (!text.empty()) std::memmove(cell.s, text.data(), text.size());
    cell.s[text.size()] = '\0';
    return;
  }
  char* copy = NewText(text);
  std::free(cell.s);
  cell.s = copy;
}

}  // namespace qm
