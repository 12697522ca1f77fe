// Choosing one backend of a platform service from a fixed list: a static array of entries
// {name, available(), create()} walked in order, the first that is available and can be created
// winning. A backend asked for by name is tried first. The window system chooses this way today;
// other services (sound output) list their backends the same way.
#pragma once
#include <cstddef>
#include <string_view>

namespace qm::platform {

template <typename Service>
struct BackendEntry {
  const char* name;
  bool (*available)();   // whether it can be tried here at all (cheap; opens nothing)
  Service* (*create)();  // opens it; null when that failed (it has said why, if it should)
};

// The backend named `requested` when it is available and opens; else the first in order that is
// available and opens; null when none does.
template <typename Service, std::size_t N>
Service* ChooseBackend(const BackendEntry<Service> (&entries)[N], std::string_view requested = {}) {
  if (!requested.empty()) {
    for (const BackendEntry<Service>& entry : entries) {
      if (requested != entry.name || !entry.available()) continue;
      if (Service* created = entry.create()) return created;
    }
  }
  for (const BackendEntry<Service>& entry : entries) {
    if (!entry.available()) continue;
    if (Service* created = entry.create()) return created;
  }
  return nullptr;
}

}  // namespace qm::platform
