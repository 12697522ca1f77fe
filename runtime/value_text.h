// Texts held by cells: every string cell owns its text in an allocation of its own. The block
// starts with a small header holding the text's length and the room the block has; the cell
// points at the characters after it, which end with a zero byte. Whoever reads a cell's text as a
// zero-terminated string (library calls, files, memory blocks) sees the same bytes as before,
// while the string commands take the length from the header instead of measuring the text each
// time. A stored text never holds a zero byte within its length. These helpers are the one way
// texts are made, stored and freed: a text pointer is never given to std::free.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/value_cell.h"

namespace qm {

// What precedes the characters of every owned text.
struct TextHeader {
  uint32_t length;  // characters before the terminating zero
  uint32_t room;    // the most characters the block holds, besides the terminating zero
};
static_assert(sizeof(TextHeader) == 8, "the characters keep the alignment of the block");

inline const TextHeader& HeaderOfText(const char* text) {
  return reinterpret_cast<const TextHeader*>(text)[-1];
}
inline TextHeader& HeaderOfText(char* text) { return reinterpret_cast<TextHeader*>(text)[-1]; }

// A new owned copy of `text` (an empty text still has its block). Throws std::bad_alloc when
// memory runs out, which the interpreter reports as system error 10010.
char* NewText(std::string_view text);

// A new owned text of `length` characters, terminated; the characters are the caller's to fill
// (with no zero byte). Throws std::bad_alloc when memory runs out.
char* NewTextOfLength(std::size_t length);

// Frees an owned text and clears the pointer (nullptr is fine).
void FreeText(char*& text);

// Stores `text` as the cell's text, up to its first zero byte when it holds one (as a
// zero-terminated text reads): in the cell's own block when it fits, else in a new block that
// replaces it. `text` may point into the cell's own text.
void StoreStringResult(ValueCell& cell, std::string_view text);

// The same for a text known to hold no zero byte (a part of an owned text), into an owned text
// or nullptr (an array's element, a cell's text). Inline while the text fits the block: the string
// commands store a result per command.
void StoreTextInNewBlock(char*& owned, std::string_view text);
inline void StoreTextPart(char*& owned, std::string_view text) {
  if (owned == nullptr || text.size() > HeaderOfText(owned).room) [[unlikely]] {
    StoreTextInNewBlock(owned, text);
    return;
  }
  if (!text.empty()) std::memmove(owned, text.data(), text.size());  // `text` may lie in the block
  owned[text.size()] = '\0';
  HeaderOfText(owned).length = static_cast<uint32_t>(text.size());
}
inline void StoreTextPart(ValueCell& cell, std::string_view text) { StoreTextPart(cell.s, text); }

// After code outside the interpreter may have written into an owned text (a library given the
// text of a cell), its length is measured again: up to the first zero byte within its block.
void RemeasureText(char* text);

// The text of a string cell as a zero-terminated string, "" when the cell holds none (a cell
// never seen by the loader).
inline const char* CellText(const ValueCell& cell) { return cell.s != nullptr ? cell.s : ""; }

// An owned text (or nullptr, the empty text) with its stored length, without measuring it.
inline std::string_view OwnedText(const char* text) {
  return text != nullptr ? std::string_view(text, HeaderOfText(text).length) : std::string_view();
}

// The text of a string cell with its stored length.
inline std::string_view TextOf(const ValueCell& cell) { return OwnedText(cell.s); }

}  // namespace qm
