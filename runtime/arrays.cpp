// Array storage: freeing arrays and forgetting the element addresses that pointed into them.
#include "runtime/arrays.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "runtime/value_text.h"

namespace qm {

ArrayTable ProgramArrays;

namespace {

// A function-local static, so the list exists whenever a reader is registered or checked, whatever
// the order of start-up.
std::vector<CommandHandler>& ElementAddressReaders() {
  static std::vector<CommandHandler> readers;
  return readers;
}

}  // namespace

void RegisterElementAddressReaders(std::span<const CommandHandler> readers) {
  for (const CommandHandler reader : readers) {
    // Handlers already listed are skipped, so registering the same family twice lists each reader
    // once.
    if (!IsElementAddressReader(reader)) ElementAddressReaders().push_back(reader);
  }
}

void ClearElementAddressReaders() { ElementAddressReaders().clear(); }

bool IsElementAddressReader(CommandHandler handler) {
  return std::find(ElementAddressReaders().begin(), ElementAddressReaders().end(), handler) !=
         ElementAddressReaders().end();
}

void ElementAddressTable::ForgetRange(const void* begin, std::size_t bytes) {
  // While nothing was ever recorded every slot is null, so there is nothing to scan.
  if (!recorded_) return;
  auto first = reinterpret_cast<std::uintptr_t>(begin);
  for (void*& slot : slots_) {
    auto address = reinterpret_cast<std::uintptr_t>(slot);
    // The unsigned difference keeps only addresses in [begin, begin + bytes): with begin 0x1000
    // and 16 bytes, 0x1000 to 0x100F are forgotten and 0x1010 stays.
    if (address >= first && address - first < bytes) slot = nullptr;
  }
}

void ArrayTable::Free(int32_t index) {
  ArrayEntry* entry = Find(index);
  if (entry == nullptr || !entry->IsDimensioned()) return;
  ArrayElementKind kind = ArrayKindOf(index);
  std::size_t count = static_cast<std::size_t>(entry->header.elementCount);
  if (kind == ArrayElementKind::String) {
    // The array owns its element texts, so they must go before the pointer block that holds them.
    for (std::size_t i = 0; i < count; ++i) FreeText(entry->Texts()[i]);
  }
  // Done before std::free, so no recorded slot is left pointing into released storage.
  elementAddresses_.ForgetRange(entry->storage, count * ElementSizeOf(kind));
  std::free(entry->storage);
  entry->storage = nullptr;
  entry->liveCount = 0;
  --dimensioned_;
}

void ArrayTable::FreeAll() {
  // Stops at the last dimensioned array: a run without arrays reads none of the table.
  for (int32_t index = 0; index < kArrayTableEntries && dimensioned_ > 0; ++index) Free(index);
  // Also resets the recorded flag, so later ForgetRange calls return at once until a fetch records
  // again.
  elementAddresses_.Clear();
}

}  // namespace qm
