#pragma once

// Where a decoder's bytes come from and where an encoder's go: a file's
// stream or a block of memory, behind one interface, so that every decoder
// reads both the same way.

#include <cstddef>
#include <cstdio>

namespace kafx::detail {

class ByteSource {
 public:
  // size bytes at data (null data reads as empty). Not copied: the block
  // must outlive the source.
  static ByteSource Memory(const void* data, std::size_t size);
  // A stream positioned at the file's first byte (where it stands now is
  // where Rewind returns); not closed here.
  static ByteSource File(std::FILE* stream);

  // Copies the next n bytes (fewer where the data ends) into out; the count.
  std::size_t Read(void* out, std::size_t n);
  // Skips n bytes; false when the data ends first.
  bool Skip(std::size_t n);
  // Up to n (at most kPeekMost) of the next bytes without consuming them:
  // the count copied into out. A stream keeps them for the next Read, so a
  // source that cannot seek still reads from its first byte again.
  static constexpr std::size_t kPeekMost = 16;
  std::size_t Peek(void* out, std::size_t n);
  // Back to the first byte; false when a stream cannot seek.
  bool Rewind();
  // Whether Rewind can work: always for memory, for a stream that seeks.
  bool Seekable() const;

  // The bytes read so far.
  std::size_t Position() const { return position_; }
  // The whole block of a memory source, else null.
  const unsigned char* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::FILE* Stream() const { return stream_; }
  // How many bytes are left when that is known (a memory block, a regular
  // file), else 0: a hint for reserving, never a bound to trust.
  std::size_t RemainingHint() const;

 private:
  std::FILE* stream_ = nullptr;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t position_ = 0;
  long origin_ = 0;  // a stream's offset of the first byte
  // A stream's peeked bytes, served before the stream's own.
  unsigned char held_[kPeekMost] = {};
  std::size_t heldStart_ = 0, heldEnd_ = 0;
};

// Where encoded bytes go: a stream, or a malloc block that grows.
class ByteSink {
 public:
  static ByteSink Memory() { return ByteSink(nullptr); }
  static ByteSink File(std::FILE* stream) { return ByteSink(stream); }
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  ByteSink(ByteSink&& other) noexcept;
  ~ByteSink();

  // Appends n bytes; after a failure every later write is dropped.
  void Write(const void* bytes, std::size_t n);
  // Room for n more bytes in a memory sink, written in place by the caller
  // and then counted with Commit; null on failure (and the sink fails).
  unsigned char* Reserve(std::size_t n);
  void Commit(std::size_t n) { size_ += n; }

  bool Failed() const { return failed_; }
  // errno of a failed file write, else 0.
  int Reason() const { return reason_; }
  const unsigned char* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  explicit ByteSink(std::FILE* stream) : stream_(stream) {}
  bool Grow(std::size_t n);

  std::FILE* stream_;
  unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool failed_ = false;
  int reason_ = 0;
};

}  // namespace kafx::detail
