// A fixed-size table of plain values that starts as all zero bytes. A large table of which a
// compile writes little is mapped on fresh zero pages of its own, so entries never written cost no
// page of memory (the kernel maps a page only when an entry on it is written); others come from
// calloc, whose clear of heap memory costs less than a fresh page per page written.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/zeroed_pages.h"

namespace qm {

// How much of a table a compile writes.
enum class TableWrites { Most, Few };

template <typename T>
class ZeroedTable {
  static_assert(std::is_trivially_copyable_v<T>, "entries are made by zeroing bytes");

 public:
  ZeroedTable() = default;
  ~ZeroedTable() { Free(); }
  ZeroedTable(const ZeroedTable&) = delete;
  ZeroedTable& operator=(const ZeroedTable&) = delete;
  ZeroedTable(ZeroedTable&& other) noexcept { Take(other); }
  ZeroedTable& operator=(ZeroedTable&& other) noexcept {
    if (this != &other) {
      Free();
      Take(other);
    }
    return *this;
  }

  // Replaces the table by `count` zeroed entries.
  void Reset(std::size_t count, TableWrites writes = TableWrites::Most) {
    Free();
    if (count == 0) return;
    const std::size_t bytes = count * sizeof(T);
    mapped_ = writes == TableWrites::Few && bytes >= kMappedFromBytes;
    void* memory = mapped_ ? platform::MapZeroedPages(bytes) : std::calloc(count, sizeof(T));
    if (memory == nullptr) {
      mapped_ = false;
      throw std::bad_alloc();
    }
    entries_ = static_cast<T*>(memory);
    size_ = count;
  }
  // Frees the entries; the table is empty.
  void Free() {
    if (mapped_) {
      platform::UnmapZeroedPages(entries_, size_ * sizeof(T));
    } else {
      std::free(entries_);
    }
    entries_ = nullptr;
    size_ = 0;
    mapped_ = false;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return entries_; }
  const T* data() const { return entries_; }
  T& operator[](std::size_t index) { return entries_[index]; }
  const T& operator[](std::size_t index) const { return entries_[index]; }

 private:
  // From this size a table of few writes has pages of its own.
  static constexpr std::size_t kMappedFromBytes = std::size_t{256} << 10;

  void Take(ZeroedTable& other) {
    entries_ = std::exchange(other.entries_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }

  T* entries_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace qm
