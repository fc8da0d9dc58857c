#include "kafx/images/detail/byte_source.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/stat.h>

namespace kafx::detail {

ByteSource ByteSource::Memory(const void* data, std::size_t size) {
  ByteSource source;
  source.data_ = static_cast<const unsigned char*>(data);
  source.size_ = data ? size : 0;
  return source;
}

ByteSource ByteSource::File(std::FILE* stream) {
  ByteSource source;
  source.stream_ = stream;
  const long origin = stream ? std::ftell(stream) : -1;
  source.origin_ = origin > 0 ? origin : 0;
  return source;
}

std::size_t ByteSource::Read(void* out, std::size_t n) {
  auto* bytes = static_cast<unsigned char*>(out);
  if (!stream_) {
    const std::size_t take = n < size_ - position_ ? n : size_ - position_;
    if (take) std::memcpy(bytes, data_ + position_, take);
    position_ += take;
    return take;
  }
  std::size_t got = 0;
  if (heldStart_ < heldEnd_) {
    got = n < heldEnd_ - heldStart_ ? n : heldEnd_ - heldStart_;
    std::memcpy(bytes, held_ + heldStart_, got);
    heldStart_ += got;
  }
  if (got < n) got += std::fread(bytes + got, 1, n - got, stream_);
  position_ += got;
  return got;
}

bool ByteSource::Skip(std::size_t n) {
  if (!stream_) {
    if (n > size_ - position_) {
      position_ = size_;
      return false;
    }
    position_ += n;
    return true;
  }
  unsigned char scrap[4096];
  while (n > 0) {
    const std::size_t step = n < sizeof scrap ? n : sizeof scrap;
    if (Read(scrap, step) != step) return false;
    n -= step;
  }
  return true;
}

std::size_t ByteSource::Peek(void* out, std::size_t n) {
  if (n > kPeekMost) n = kPeekMost;
  if (!stream_) {
    const std::size_t take = n < size_ - position_ ? n : size_ - position_;
    if (take) std::memcpy(out, data_ + position_, take);
    return take;
  }
  // Gather what is held at the front of the buffer, then top it up.
  const std::size_t held = heldEnd_ - heldStart_;
  std::memmove(held_, held_ + heldStart_, held);
  heldStart_ = 0;
  heldEnd_ = held;
  if (heldEnd_ < n) heldEnd_ += std::fread(held_ + heldEnd_, 1, n - heldEnd_, stream_);
  const std::size_t take = n < heldEnd_ ? n : heldEnd_;
  std::memcpy(out, held_, take);
  return take;
}

bool ByteSource::Rewind() {
  if (stream_) {
    if (std::fseek(stream_, origin_, SEEK_SET) != 0) return false;
    heldStart_ = heldEnd_ = 0;
  }
  position_ = 0;
  return true;
}

bool ByteSource::Seekable() const { return !stream_ || std::ftell(stream_) >= 0; }

std::size_t ByteSource::RemainingHint() const {
  if (!stream_) return size_ - position_;
  struct stat info;
  if (::fstat(fileno(stream_), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return 0;
  const std::uint64_t total = std::uint64_t(info.st_size) - std::uint64_t(origin_);
  return std::uint64_t(info.st_size) >= std::uint64_t(origin_) && total > position_ && total - position_ <= SIZE_MAX ? std::size_t(total - position_) : 0;
}

ByteSink::ByteSink(ByteSink&& other) noexcept
    : stream_(other.stream_),
      data_(std::exchange(other.data_, nullptr)),
      size_(other.size_),
      capacity_(other.capacity_),
      failed_(other.failed_),
      reason_(other.reason_) {}

ByteSink::~ByteSink() { std::free(data_); }

bool ByteSink::Grow(std::size_t n) {
  if (n <= capacity_ - size_) return true;
  std::size_t grown = capacity_ ? capacity_ : 4096;
  while (grown - size_ < n) {
    if (grown > SIZE_MAX / 2) return false;
    grown *= 2;
  }
  auto* bigger = static_cast<unsigned char*>(std::realloc(data_, grown));
  if (!bigger) return false;
  data_ = bigger;
  capacity_ = grown;
  return true;
}

void ByteSink::Write(const void* bytes, std::size_t n) {
  if (failed_ || n == 0) return;
  if (stream_) {
    errno = 0;
    if (std::fwrite(bytes, 1, n, stream_) != n) {
      failed_ = true;
      reason_ = errno;
    }
    return;
  }
  if (!Grow(n)) {
    failed_ = true;
    return;
  }
  std::memcpy(data_ + size_, bytes, n);
  size_ += n;
}

unsigned char* ByteSink::Reserve(std::size_t n) {
  if (failed_ || stream_) return nullptr;
  if (!Grow(n)) {
    failed_ = true;
    return nullptr;
  }
  return data_ + size_;
}

}  // namespace kafx::detail
