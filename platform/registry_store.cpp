// The registry store: its text form, and the store file read and replaced under a lock.
//
// The text form, one line each (LF):
//   QUILLMOOR REGISTRY 1
//   K :<key path> :<class>
//   D :<value name> <8 hex digits>
//   T :<value name> :<text>
// Values belong to the key line above them. Each text field starts with ':' and holds its bytes
// with '%', spaces, control bytes and bytes above 126 written as %XX, so any text fits on a line.
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/byte_reader.h"
#include "platform/files.h"
#include "platform/safe_file_write.h"

namespace qm::platform {
namespace {

constexpr std::string_view kHeader = "QUILLMOOR REGISTRY 1";
constexpr char kHexDigits[] = "0123456789ABCDEF";

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i != a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

void AppendField(std::string& out, std::string_view text) {
  out += " :";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte > '~' || c == '%') {
      out += '%';
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 15];
    } else {
      out += c;
    }
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The next space-separated word of `line`, moved past; empty at the end.
std::string_view NextWord(std::string_view& line) {
  const std::size_t end = line.find(' ');
  const std::string_view word = line.substr(0, end);
  line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
  return word;
}

// A text field (":" and its escaped bytes); nothing when it is not well formed.
std::optional<std::string> DecodeField(std::string_view word) {
  if (word.empty() || word.front() != ':') return std::nullopt;
  std::string text;
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (word[i] != '%') {
      text += word[i];
      continue;
    }
    if (i + 2 >= word.size()) return std::nullopt;
    const int high = HexValue(word[i + 1]), low = HexValue(word[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    text += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return text;
}

std::optional<uint32_t> DecodeDword(std::string_view word) {
  if (word.size() != 8) return std::nullopt;
  uint32_t value = 0;
  for (const char c : word) {
    const int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

// One line of the store into `store`; false when it is damaged.
bool ParseLine(std::string_view line, RegistryStore& store, RegistryKey*& key) {
  const std::string_view kind = NextWord(line);
  const auto first = DecodeField(NextWord(line));
  if (!first) return false;
  const std::string_view last = NextWord(line);
  if (!line.empty()) return false;
  if (kind == "K") {
    const auto className = DecodeField(last);
    if (!className) return false;
    key = &store.CreateKey(*first, *className);
    return true;
  }
  if (key == nullptr) return false;
  RegistryValue value;
  value.name = *first;
  if (kind == "D") {
    const auto dword = DecodeDword(last);
    if (!dword) return false;
    value.dword = *dword;
  } else if (kind == "T") {
    auto text = DecodeField(last);
    if (!text) return false;
    value.type = RegistryValueType::Text;
    value.text = std::move(*text);
  } else {
    return false;
  }
  RegistryStore::SetValue(*key, value);
  return true;
}

// An flock held on the store's lock file while it lives; Held() is false when it could not be
// taken (the store is then not touched).
class StoreLock {
 public:
  StoreLock(const std::string& storePath, int operation) {
    fd_ = ::open((storePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0 && ::flock(fd_, operation) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class StoreState { Missing, Damaged, Read };

// The store file's content; a damaged or oversized file reads as an empty store.
StoreState ReadStore(const std::string& path, RegistryStore& store) {
  const FileBytes bytes = ReadWholeFile(path, kRegistryStoreLimit);
  if (bytes.failure == ReadFailure::Missing) return StoreState::Missing;
  std::optional<RegistryStore> parsed;
  if (bytes.Ok()) parsed = RegistryStore::Parse(bytes.bytes);
  if (!parsed) return StoreState::Damaged;
  store = std::move(*parsed);
  return StoreState::Read;
}

// Reads the store, lets `change` change it and writes it back, all under the exclusive lock.
bool ChangeStore(const std::function<void(RegistryStore&)>& change) {
  const std::string path = RegistryStorePath();
  StoreLock lock(path, LOCK_EX);
  if (!lock.Held()) return false;
  RegistryStore store;
  if (ReadStore(path, store) == StoreState::Damaged &&
      std::rename(path.c_str(), (path + ".damaged").c_str()) != 0)
    return false;
  change(store);
  const std::string bytes = store.Serialise();
  return bytes.size() <= kRegistryStoreLimit && WriteFileReplacing(path, bytes);
}

// The value of a name under a key, read under the shared lock.
std::optional<RegistryValue> ReadValue(std::string_view keyPath, std::string_view name) {
  const std::string path = RegistryStorePath();
  StoreLock lock(path, LOCK_SH);
  RegistryStore store;
  if (!lock.Held() || ReadStore(path, store) != StoreState::Read) return std::nullopt;
  const RegistryKey* key = store.FindKey(keyPath);
  const RegistryValue* value = key != nullptr ? RegistryStore::FindValue(*key, name) : nullptr;
  if (value == nullptr) return std::nullopt;
  return *value;
}

bool WriteValue(std::string_view keyPath, const RegistryValue& value) {
  return ChangeStore([&](RegistryStore& store) {
    RegistryStore::SetValue(store.CreateKey(keyPath, kRegistryNumberClass), value);
  });
}

}  // namespace

std::optional<RegistryStore> RegistryStore::Parse(std::string_view bytes) {
  if (bytes.size() > kRegistryStoreLimit) return std::nullopt;
  ByteReader reader(bytes);
  std::string_view line;
  if (!reader.NextLine(line) || line != kHeader) return std::nullopt;
  RegistryStore store;
  RegistryKey* key = nullptr;
  while (reader.NextLine(line)) {
    if (!ParseLine(line, store, key)) return std::nullopt;
  }
  return store;
}

std::string RegistryStore::Serialise() const {
  std::string out(kHeader);
  out += '\n';
  for (const RegistryKey& key : keys_) {
    out += 'K';
    AppendField(out, key.path);
    AppendField(out, key.className);
    out += '\n';
    for (const RegistryValue& value : key.values) {
      out += value.type == RegistryValueType::Dword ? 'D' : 'T';
      AppendField(out, value.name);
      if (value.type == RegistryValueType::Dword) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", value.dword);
        out += ' ';
        out += hex;
      } else {
        AppendField(out, value.text);
      }
      out += '\n';
    }
  }
  return out;
}

RegistryKey& RegistryStore::CreateKey(std::string_view path, std::string_view className) {
  for (RegistryKey& key : keys_) {
    if (SameName(key.path, path)) return key;
  }
  keys_.push_back({std::string(path), std::string(className), {}});
  return keys_.back();
}

const RegistryKey* RegistryStore::FindKey(std::string_view path) const {
  for (const RegistryKey& key : keys_) {
    if (SameName(key.path, path)) return &key;
  }
  return nullptr;
}

void RegistryStore::SetValue(RegistryKey& key, const RegistryValue& value) {
  for (RegistryValue& held : key.values) {
    if (!SameName(held.name, value.name)) continue;
    const std::string name = held.name;
    held = value;
    held.name = name;
    return;
  }
  key.values.push_back(value);
}

const RegistryValue* RegistryStore::FindValue(const RegistryKey& key, std::string_view name) {
  for (const RegistryValue& value : key.values) {
    if (SameName(value.name, name)) return &value;
  }
  return nullptr;
}

std::string RegistryStorePath() { return WindowsFolder() + "/registry.dat"; }

bool WriteRegistryDword(std::string_view keyPath, std::string_view name, uint32_t value) {
  RegistryValue stored;
  stored.name = name;
  stored.dword = value;
  return WriteValue(keyPath, stored);
}

bool WriteRegistryText(std::string_view keyPath, std::string_view name, std::string_view text) {
  RegistryValue stored;
  stored.name = name;
  stored.type = RegistryValueType::Text;
  stored.text = text;
  return WriteValue(keyPath, stored);
}

std::optional<uint32_t> ReadRegistryDword(std::string_view keyPath, std::string_view name) {
  const auto value = ReadValue(keyPath, name);
  if (!value || value->type != RegistryValueType::Dword) return std::nullopt;
  return value->dword;
}

std::optional<std::string> ReadRegistryText(std::string_view keyPath, std::string_view name) {
  const auto value = ReadValue(keyPath, name);
  if (!value || value->type != RegistryValueType::Text) return std::nullopt;
  return value->text;
}

std::optional<std::string> ReadRegistryKeyClass(std::string_view keyPath) {
  const std::string path = RegistryStorePath();
  StoreLock lock(path, LOCK_SH);
  RegistryStore store;
  if (!lock.Held() || ReadStore(path, store) != StoreState::Read) return std::nullopt;
  const RegistryKey* key = store.FindKey(keyPath);
  if (key == nullptr) return std::nullopt;
  return key->className;
}

}  // namespace qm::platform
