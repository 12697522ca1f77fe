// The name index of the command database used by the statement and expression compilers.
#include <algorithm>

#include "compiler/compile_context.h"

namespace qm {

namespace {

// A single empty list that ListOf can return by reference for an unknown name, with nothing
// allocated per look-up.
const std::vector<int32_t>& NoEntries() {
  static const std::vector<int32_t> empty;
  return empty;
}

// Command names are short, as the symbol tables' names are: the same hash serves both.
std::size_t HashOf(std::string_view name) { return NameKeyHash{}(name); }

// The entries of built-in name `name` (an index from BuiltInNameSlots::Find; -1: none).
std::span<const int32_t> RunOf(int32_t name, std::span<const int32_t> runs,
                               std::span<const int32_t> entries) {
  // Find's -1 (a name not in the built-in index) gives an empty run.
  if (name < 0) return {};
  // Runs are cumulative offsets, so name n owns entries[runs[n] .. runs[n + 1]); runs 4 and 7 give
  // a subspan of three entries starting at offset 4.
  const auto at = static_cast<std::size_t>(name);
  return entries.subspan(static_cast<std::size_t>(runs[at]),
                         static_cast<std::size_t>(runs[at + 1] - runs[at]));
}

// One word more than the number of blanks: "load bitmap" has one blank and so two words.
int32_t WordCountOf(std::string_view name) {
  return static_cast<int32_t>(std::count(name.begin(), name.end(), ' ')) + 1;
}

}  // namespace

template <typename Value>
void CommandLookup::NameTable<Value>::Clear(std::size_t expectedNames) {
  // The smallest power of two that is at least 16 and at least twice the expected names; 300 names
  // give 600 and so 1024 slots. The power of two lets SlotOf wrap with a mask, and the table is at
  // most half full.
  std::size_t slots = 16;
  while (slots < expectedNames * 2) slots *= 2;
  slots_.assign(slots, -1);
  items_.clear();
  items_.reserve(expectedNames);
}

template <typename Value>
std::size_t CommandLookup::NameTable<Value>::SlotOf(std::string_view name) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = HashOf(name) & mask;
  // Linear probing stops at a free slot or at the slot holding this name. At least one slot is
  // always free, so the loop ends.
  while (slots_[slot] >= 0 && items_[static_cast<std::size_t>(slots_[slot])].first != name) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

template <typename Value>
const Value* CommandLookup::NameTable<Value>::Find(std::string_view name) const {
  // Before the first Clear there are no slots, and the mask would be computed from zero.
  if (slots_.empty()) return nullptr;
  const int32_t item = slots_[SlotOf(name)];
  return item < 0 ? nullptr : &items_[static_cast<std::size_t>(item)].second;
}

template <typename Value>
template <typename KeepName>
Value& CommandLookup::NameTable<Value>::FindOrAdd(std::string_view name, KeepName keep, bool& added) {
  // Clear sized the slots for every name the database can add, so one is always free.
  const std::size_t slot = SlotOf(name);
  // SlotOf returns a free slot only when the name is not stored yet. The new item's index goes
  // into that slot, and keep supplies the name the item keeps.
  added = slots_[slot] < 0;
  if (added) {
    slots_[slot] = static_cast<int32_t>(items_.size());
    items_.emplace_back(keep(name), Value{});
  }
  return items_[static_cast<std::size_t>(slots_[slot])].second;
}

// No indexing happens here. Built-in tables use the constant index. Otherwise the database is
// remembered for IndexPending, so it must still be alive and unchanged at the first look-up.
void CommandLookup::Rebuild(const ParserDatabase& database) {
  builtIn_ = database.builtIn ? &BuiltInCommandNameIndex() : nullptr;
  pending_ = builtIn_ != nullptr ? nullptr : &database;
  statementCount_ = database.StatementCount();
  valueCount_ = database.ValueCommandCount();
}

std::string_view CommandLookup::KeepCopy(std::string_view name) const {
  const std::size_t at = names_.size();
  names_.append(name);
  // The view points into names_, so it stays good only while names_ does not reallocate;
  // IndexPending reserves enough for that.
  return std::string_view(names_).substr(at, name.size());
}

// Links the entries of one name in database order: first and last are in NameEntries, and next[i]
// holds the entry after i.
void CommandLookup::Chain(NameEntries& entries, std::vector<int32_t>& next, int32_t index) {
  if (entries.first < 0) {
    entries.first = index;
  } else {
    next[static_cast<std::size_t>(entries.last)] = index;
  }
  entries.last = index;
}

const std::vector<int32_t>& CommandLookup::ListOf(const NameEntries* entries,
                                                  const std::vector<int32_t>& next) {
  if (entries == nullptr) return NoEntries();
  // A name has at least one entry, so an empty list is one not made yet.
  std::vector<int32_t>& list = entries->list;
  // The list is built from the chain on the first request and cached, so later calls return it
  // unchanged.
  if (list.empty()) {
    for (int32_t index = entries->first; index >= 0; index = next[static_cast<std::size_t>(index)]) {
      list.push_back(index);
    }
  }
  return list;
}

void CommandLookup::IndexPending() const {
  const ParserDatabase& database = *pending_;
  // Cleared first, so the indexing is done once for each Rebuild.
  pending_ = nullptr;
  const auto statementCount = static_cast<std::size_t>(database.StatementCount());
  const auto valueCount = static_cast<std::size_t>(database.ValueCommandCount());
  std::size_t length = 0;
  // A statement's name and its first word are kept: the copies never outgrow what is reserved.
  for (const StatementEntry& statement : database.statements) length += 2 * statement.name.size();
  for (const ValueCommandEntry& value : database.valueCommands) length += value.name.size();
  names_.clear();
  names_.reserve(length);
  statements_.Clear(statementCount);
  valueCommands_.Clear(valueCount);
  nextStatement_.assign(statementCount, -1);
  nextValueCommand_.assign(valueCount, -1);
  longestByFirstWord_.Clear(statementCount);
  longestStatementName_ = 0;
  const auto keep = [this](std::string_view name) { return KeepCopy(name); };
  bool added = false;
  for (std::size_t i = 0; i < statementCount; ++i) {
    const std::string_view name = database.statements[i].name;
    Chain(statements_.FindOrAdd(name, keep, added), nextStatement_, static_cast<int32_t>(i));
    // Overloads share a name, so only the first entry of each name counts its words and its first
    // word.
    if (!added) continue;  // the words of a name seen before are counted
    const int32_t words = WordCountOf(name);
    longestStatementName_ = std::max(longestStatementName_, words);
    const std::string_view firstWord = std::string_view(name).substr(0, name.find(' '));
    // A first word added now starts at 0. With "load bitmap" and "load image", the value for
    // "load" becomes 2.
    int32_t& longest = longestByFirstWord_.FindOrAdd(firstWord, keep, added);
    longest = std::max(longest, words);
  }
  for (std::size_t i = 0; i < valueCount; ++i) {
    Chain(valueCommands_.FindOrAdd(database.valueCommands[i].name, keep, added), nextValueCommand_,
          static_cast<int32_t>(i));
  }
}

// Only the counts and the built-in flag are compared, so a change to a table that keeps its counts
// is not seen.
bool CommandLookup::Matches(const ParserDatabase& database) const {
  return statementCount_ == database.StatementCount() && valueCount_ == database.ValueCommandCount() &&
         (builtIn_ != nullptr) == database.builtIn;
}

int32_t CommandLookup::LongestStatementNameStartingWith(std::string_view firstWord) const {
  // The built-in index answers from its constant tables; any other database is answered from the
  // run-time tables after Index().
  if (builtIn_ != nullptr) {
    const int32_t word = builtIn_->firstWords.Find(firstWord);
    return word < 0 ? 0 : builtIn_->longestByFirstWord[static_cast<std::size_t>(word)];
  }
  Index();
  const int32_t* longest = longestByFirstWord_.Find(firstWord);
  return longest == nullptr ? 0 : *longest;
}

// The entries come in database order; an unknown name gives an empty span.
std::span<const int32_t> CommandLookup::StatementEntries(std::string_view name) const {
  if (builtIn_ != nullptr) {
    return RunOf(builtIn_->statementNames.Find(name), builtIn_->statementRuns, builtIn_->statementEntries);
  }
  Index();
  return ListOf(statements_.Find(name), nextStatement_);
}

std::span<const int32_t> CommandLookup::ValueEntries(std::string_view name) const {
  if (builtIn_ != nullptr) {
    return RunOf(builtIn_->valueNames.Find(name), builtIn_->valueRuns, builtIn_->valueEntries);
  }
  Index();
  return ListOf(valueCommands_.Find(name), nextValueCommand_);
}

}  // namespace qm
