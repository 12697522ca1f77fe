// The name index of the built-in command set, made when the executable is built
// (tools/command_ids/generate_parser_database.cpp writes it beside the command tables): the look-ups
// CommandLookup makes, answered from constant tables instead of an index built at every start.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/symbol_tables.h"

namespace qm {

// A text of the built-in tables: where it starts in its table's characters and how long it is.
// Offsets instead of pointers leave the loader nothing to relocate in the tables at start.
struct BuiltInText {
  uint32_t at;
  uint32_t size;

  std::string_view In(const char* characters) const { return {characters + at, size}; }
};

// Names in one table of slots (open addressing, hashed with the symbol tables' name hash).
struct BuiltInNameSlots {
  std::span<const int16_t> slots;  // a power of two long: a name's index, -1 for a free slot
  std::span<const BuiltInText> names;
  const char* characters;  // what the names point into

  // The index of the name, or -1.
  int32_t Find(std::string_view name) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = NameKeyHash{}(name)&mask; slots[slot] >= 0; slot = (slot + 1) & mask) {
      if (names[static_cast<std::size_t>(slots[slot])].In(characters) == name) return slots[slot];
    }
    return -1;
  }
};

struct BuiltInCommandIndex {
  // The entries of statement name n are statementEntries[statementRuns[n] .. statementRuns[n + 1]),
  // in database order; the same for the value-returning commands.
  BuiltInNameSlots statementNames;
  std::span<const int32_t> statementRuns;
  std::span<const int32_t> statementEntries;
  BuiltInNameSlots valueNames;
  std::span<const int32_t> valueRuns;
  std::span<const int32_t> valueEntries;
  // The most words of a statement name beginning with first word n.
  BuiltInNameSlots firstWords;
  std::span<const int32_t> longestByFirstWord;
  int32_t longestStatementName = 0;
};

}  // namespace qm
