// The registry: typed values (32-bit numbers and texts) under key paths such as
// "Software\Maker\Game", kept for this user between runs and processes in one store file in the
// Windows folder ("registry.dat"). Key paths and value names are compared without regard to the
// case of their letters and kept as first written. A key path is only ever a name inside the store,
// never a path in the file system.
//
// The store is an outside file: a damaged or oversized store reads as holding no values. Writing
// over a damaged store first moves it aside (".damaged"), so nothing in it is lost to a write.
// Each write reads the store, changes it and replaces it whole (a new file renamed over the old),
// under an exclusive lock of "registry.lock" beside it, so two processes never lose each other's
// values; reads take the lock shared.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

inline constexpr std::size_t kRegistryStoreLimit = 1u << 20;  // bytes; a larger store is damaged

enum class RegistryValueType : uint8_t { Dword, Text };

struct RegistryValue {
  std::string name;
  RegistryValueType type = RegistryValueType::Dword;
  uint32_t dword = 0;
  std::string text;
};

struct RegistryKey {
  std::string path;
  std::string className;
  std::vector<RegistryValue> values;
};

// The store's content in memory, and its text form.
class RegistryStore {
 public:
  // The store a file's bytes hold; nothing for bytes that are not a whole, well-formed store.
  static std::optional<RegistryStore> Parse(std::string_view bytes);
  std::string Serialise() const;

  // The key of `path`, made (with `className`) when there is none; an existing key keeps its
  // spelling and class.
  RegistryKey& CreateKey(std::string_view path, std::string_view className);
  const RegistryKey* FindKey(std::string_view path) const;
  // Replaces the value of the same name (its spelling kept) or adds it.
  static void SetValue(RegistryKey& key, const RegistryValue& value);
  static const RegistryValue* FindValue(const RegistryKey& key, std::string_view name);

  const std::vector<RegistryKey>& Keys() const { return keys_; }

 private:
  std::vector<RegistryKey> keys_;
};

// The class a key made by WriteRegistryDword carries.
inline constexpr const char* kRegistryNumberClass = "Num";

// The store file's host path: "registry.dat" in the Windows folder.
std::string RegistryStorePath();

// Stores a number or a text under the key (made when missing); false when the store could not be
// written (the old store is then as it was).
bool WriteRegistryDword(std::string_view keyPath, std::string_view name, uint32_t value);
bool WriteRegistryText(std::string_view keyPath, std::string_view name, std::string_view text);
// The value of that type; nothing when the key, the value or a readable store is missing, or the
// value has the other type.
std::optional<uint32_t> ReadRegistryDword(std::string_view keyPath, std::string_view name);
std::optional<std::string> ReadRegistryText(std::string_view keyPath, std::string_view name);
// The class text of a key; nothing when there is no such key.
std::optional<std::string> ReadRegistryKeyClass(std::string_view keyPath);

}  // namespace qm::platform
