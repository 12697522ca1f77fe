// Owned texts of string cells.
#include "runtime/value_text.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/allocated_bytes.h"

namespace qm {

namespace {

// The largest length a header records; a longer text is refused as memory running out would be.
constexpr std::size_t kMostTextBytes = UINT32_MAX - 64;

}  // namespace

// The header takes all the room the allocator gave, so a text that later grows a little still
// fits its block.
char* NewTextOfLength(std::size_t length) {
  if (length > kMostTextBytes) throw std::bad_alloc();
  void* block = std::malloc(sizeof(TextHeader) + length + 1);
  if (block == nullptr) throw std::bad_alloc();
  auto* header = static_cast<TextHeader*>(block);
  header->length = static_cast<uint32_t>(length);
  const std::size_t usable = platform::AllocatedBytes(block) - sizeof(TextHeader) - 1;
  header->room = static_cast<uint32_t>(usable < kMostTextBytes ? usable : kMostTextBytes);
  char* text = reinterpret_cast<char*>(header + 1);
  text[length] = '\0';
  return text;
}

namespace {

// `text` cut at its first zero byte, as a zero-terminated text reads.
std::string_view UpToZero(std::string_view text) {
  const void* zero = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  return zero == nullptr
             ? text
             : text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
}

}  // namespace

char* NewText(std::string_view text) {
  text = UpToZero(text);
  char* copy = NewTextOfLength(text.size());
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  return copy;
}

void FreeText(char*& text) {
  if (text != nullptr) std::free(&HeaderOfText(text));
  text = nullptr;
}

// A result that fits the block is written into it (StoreTextPart), so a loop of string results
// stops allocating once each cell's block has grown to its longest text; a longer one gets a new
// block.
void StoreTextInNewBlock(char*& owned, std::string_view text) {
  char* copy = NewTextOfLength(text.size());
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  FreeText(owned);
  owned = copy;
}

void StoreStringResult(ValueCell& cell, std::string_view text) { StoreTextPart(cell, UpToZero(text)); }

void RemeasureText(char* text) {
  if (text == nullptr) return;
  TextHeader& header = HeaderOfText(text);
  header.length = static_cast<uint32_t>(strnlen(text, header.room));
  text[header.length] = '\0';
}

}  // namespace qm
