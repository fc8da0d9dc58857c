#pragma once

// What every harness shares: the scratch file through which inputs reach the
// readers that take a path, a reader of parameters from the front of an
// input, and the failed-property exit.
//
// Each harness is a function `bool Fuzz<Name>(data, size)` answering whether
// the reader produced data. A libFuzzer build turns the one harness it links
// into the program's entry point (KAFX_FUZZ_ENTRY); the replay test links them
// all and feeds them the seed corpus and the committed regression inputs.

#include <cstddef>
#include <cstdint>

#include "kafx/platform/types.h"

namespace kafx::fuzz {

// Writes the bytes to this process's scratch file for extension (".png",
// ".jpg", ...) and answers its path. There is one file per extension and
// process, rewritten for every input, in $KAFX_FUZZ_TMP, /dev/shm or $TMPDIR
// (in this order, the first that is a writable folder); removed at exit.
// Aborts when the file cannot be written: a harness that silently tests
// nothing would be worse.
const char* WriteScratch(const std::uint8_t* data, std::size_t size, const char* extension);

// Decoding harnesses read only the header of a file claiming more pixels:
// a decode costs time in proportion to the claimed size whatever the data
// (libjpeg fills a cut-off scan, libpng allocates rows), and a run of such
// inputs would fall below a thousand runs a second. libjpeg-turbo's and
// libspng's own harnesses draw the same line. The readers' own limit (2^26
// pixels) is covered by their unit tests.
constexpr std::uint64_t kDecodePixelLimit = std::uint64_t(1) << 20;

// Whether all size bytes at data belong to live memory. Under ASan that is a
// look at the shadow memory (a read loop in the harness would cost more than
// the decode); without it there is nothing to ask and the answer is true.
bool Addressable(const void* data, std::size_t size);

// Prints the property that failed and aborts: libFuzzer reports that as a
// crash and keeps the input, the replay test as a failed test.
[[noreturn]] void Fail(const char* file, int line, const char* what);

// Parameters taken from the front of an input. Past the end every value is
// 0; Rest() is what is left for the file itself.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte();
  std::int8_t SignedByte() { return static_cast<std::int8_t>(Byte()); }
  std::int32_t Int32();  // little-endian

  // A rectangle: one mode byte, then with an odd mode four signed bytes
  // (left, top, right, bottom: small rectangles near the image, the common
  // case), else four little-endian 32-bit values (anything at all).
  CRect Rect();

  const std::uint8_t* Rest() const { return data_ + used_; }
  std::size_t RestSize() const { return size_ - used_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

}  // namespace kafx::fuzz

#define KAFX_FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::kafx::fuzz::Fail(__FILE__, __LINE__, #condition))

// The libFuzzer entry point, in the libFuzzer build of a harness only.
#if defined(KAFX_LIBFUZZER)
#define KAFX_FUZZ_ENTRY(harness)                                                        \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    harness(data, size);                                                                \
    return 0;                                                                           \
  }
#else
#define KAFX_FUZZ_ENTRY(harness)
#endif
