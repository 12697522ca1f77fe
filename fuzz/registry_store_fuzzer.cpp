// libFuzzer target for the registry store's reader. Any bytes either read as a store or are
// refused; a store that was read writes out a text that reads back to the same store and the same
// text. No input may crash or trip a sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto store = qm::platform::RegistryStore::Parse(bytes);
  if (!store) return 0;
  const std::string text = store->Serialise();
  const auto again = qm::platform::RegistryStore::Parse(text);
  if (!again || again->Serialise() != text) std::abort();
  // Every key and value is found by its own name.
  for (const qm::platform::RegistryKey& key : store->Keys()) {
    const qm::platform::RegistryKey* found = again->FindKey(key.path);
    if (found == nullptr) std::abort();
    for (const qm::platform::RegistryValue& value : key.values) {
      if (qm::platform::RegistryStore::FindValue(*found, value.name) == nullptr) std::abort();
    }
  }
  return 0;
}
