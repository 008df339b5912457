/*
 * Allocates zeroed picture memory and gives Pixels its copy and move rules. A Pixels pairs a
 * shared owner of a block with a raw pointer into it, so the two have to change together: copying
 * makes a fresh heap block, while moving hands over the owner and empties the source.
 */
#include "services/media/pixels.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

namespace quorvex::media {

namespace {

// Below this a block comes from the ordinary heap; above it, from its own mapping.
constexpr std::size_t kMappedBlock = 4u << 20;

std::shared_ptr<void> heapBlock(std::size_t size, std::uint8_t** data) {
  // A size of zero still allocates one byte, so the pointer has real memory behind it.
  auto* bytes = new std::uint8_t[size == 0 ? 1 : size]();
  *data = bytes;
  // The deleter restores the element type, as an array cannot be deleted through void*.
  return std::shared_ptr<void>(bytes, [](void* p) { delete[] static_cast<std::uint8_t*>(p); });
}

}  // namespace

std::shared_ptr<void> allocatePixelBlock(std::size_t size, std::uint8_t** data) {
  // 17 frames of 300 x 200 take 17 * 240000 = 4080000 bytes and stay on the heap; 18 take 4320000
  // and are mapped.
  if (size < kMappedBlock) return heapBlock(size, data);
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Both are hints: without huge pages or the populate call the block simply faults in as used.
#ifdef MADV_HUGEPAGE
  madvise(p, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  madvise(p, size, MADV_POPULATE_WRITE);
#endif
  *data = static_cast<std::uint8_t*>(p);
  // munmap needs the length, so the deleter carries it.
  return std::shared_ptr<void>(p, [size](void* q) { munmap(q, size); });
}

Pixels::Pixels(std::size_t size) : size_(size) { block_ = heapBlock(size, &data_); }

Pixels::Pixels(const Pixels& other) : size_(other.size_) {
  block_ = heapBlock(size_, &data_);
  if (size_) std::memcpy(data_, other.data_, size_);
}

Pixels& Pixels::operator=(const Pixels& other) {
  // Copies first, then moves the copy in: a failed allocation leaves the target as it was.
  if (this != &other) *this = Pixels(other);
  return *this;
}

Pixels::Pixels(Pixels&& other) noexcept
    : block_(std::move(other.block_)), data_(other.data_), size_(other.size_) {
  // Moving block_ does not clear the raw pointer, so that is done by hand.
  other.data_ = nullptr;
  other.size_ = 0;
}

Pixels& Pixels::operator=(Pixels&& other) noexcept {
  if (this != &other) {
    block_ = std::move(other.block_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

// Compares contents, whichever block holds them; memcmp is skipped for empty pictures, whose
// pointer may be null.
bool operator==(const Pixels& a, const Pixels& b) {
  return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
}

}  // namespace quorvex::media
