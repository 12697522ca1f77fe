// The 3D device's texture formats as the display lists them: a fixed number of entries, made at
// the first use. Held in place, the entries (two strings each) made the display state a few
// pages of data that the loader relocates at every start, a start that shows no texture included.
#pragma once
#include <array>
#include <cstddef>
#include <memory>

#include "platform/display/device3d.h"

namespace qm {

template <std::size_t kEntries>
class TextureFormatTable {
 public:
  constexpr TextureFormatTable() = default;

  // Entry `index` (below kEntries); the entries are made, empty, at the first call.
  platform::TextureFormatDesc& operator[](std::size_t index) {
    if (entries_ == nullptr) entries_ = std::make_unique<Entries>();
    return (*entries_)[index];
  }
  // The first entry, or null while none was made (the listed count is then 0).
  const platform::TextureFormatDesc* data() const { return entries_ != nullptr ? entries_->data() : nullptr; }

 private:
  using Entries = std::array<platform::TextureFormatDesc, kEntries>;
  std::unique_ptr<Entries> entries_;
};

}  // namespace qm
