#pragma once
// The bytes of a picture. A picture owns its bytes, or holds a slice of a block shared by many
// pictures of the same size (the frames of one animation live in one block, so that decoding a
// long GIF faults its memory in once instead of page by page). A copy always owns its bytes, so
// pictures keep value semantics either way.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace quorvex::media {

class Pixels {
 public:
  Pixels() = default;
  // `size` zero bytes of its own.
  explicit Pixels(std::size_t size);
  // `size` bytes at `data`, inside `block`, which the slice keeps alive.
  Pixels(std::shared_ptr<void> block, std::uint8_t* data, std::size_t size)
      : block_(std::move(block)), data_(data), size_(size) {}

  Pixels(const Pixels& other);
  Pixels& operator=(const Pixels& other);
  Pixels(Pixels&& other) noexcept;
  Pixels& operator=(Pixels&& other) noexcept;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  std::uint8_t operator[](std::size_t i) const { return data_[i]; }
  std::uint8_t* begin() { return data_; }
  std::uint8_t* end() { return data_ + size_; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }
  operator std::span<const std::uint8_t>() const { return {data_, size_}; }

  friend bool operator==(const Pixels& a, const Pixels& b);

 private:
  std::shared_ptr<void> block_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A zeroed block of `size` bytes for many pictures: large blocks are mapped at once and, where the
// system allows, backed by huge pages and faulted in with one call.
std::shared_ptr<void> allocatePixelBlock(std::size_t size, std::uint8_t** data);

}  // namespace quorvex::media
