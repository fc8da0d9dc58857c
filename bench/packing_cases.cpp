// Case 4: packing 3-byte blue, green, red pixels into display words:
// PackPixels16 (5-6-5) and PackPixels32 (8-8-8) against pixman's SRC
// conversion from r8g8b8 (the same bytes in memory) to r5g6b5 and x8r8g8b8.
// The packers answer a new malloc buffer, so their time includes allocating
// and freeing it; pixman writes into a destination made once.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "kafx/images/compatible_bitmap.h"

#ifdef KAFX_BENCH_PIXMAN
#include <pixman.h>
#endif

namespace kafx_bench {
namespace {

// The same bytes on every run, from a generator with a fixed seed. Each byte is the top eight bits
// of the state, because modulo 2^32 the low eight bits would repeat every 256 steps.
std::vector<unsigned char> BgrPixels(const AreaSize& size) {
  std::vector<unsigned char> bytes(std::size_t(size.Pixels()) * 3);
  std::uint32_t state = 12345;
  for (unsigned char& b : bytes) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(state >> 24);
  }
  return bytes;
}

// One row per output format. The last three arguments of pack are the channel widths in the order
// red, green, blue, though the input bytes lie blue first.
struct Packing {
  const char* kase;
  int bytesPerPixel;
  unsigned char* (*pack)(const unsigned char*, unsigned&, int, int, int);
  int red, green, blue;
#ifdef KAFX_BENCH_PIXMAN
  pixman_format_code_t format;
  std::uint32_t mask;  // the bits both must agree on
#endif
};

}  // namespace

void RegisterPackingCases() {
  // Static, since the benchmark bodies hold a reference to their row and can run after this
  // function has returned.
  static const Packing packings[] = {
#ifdef KAFX_BENCH_PIXMAN
      {"4-pack16", 2, PackPixels16, 5, 6, 5, PIXMAN_r5g6b5, 0xFFFF},
      {"4-pack32", 4, PackPixels32, 8, 8, 8, PIXMAN_x8r8g8b8, 0x00FFFFFF},
#else
      {"4-pack16", 2, PackPixels16, 5, 6, 5},
      {"4-pack32", 4, PackPixels32, 8, 8, 8},
#endif
  };
  for (const Packing& packing : packings) {
    for (const AreaSize& size : AreaSizes()) {
      // Filled once at registration and shared by both benchmarks of this size, so that they read
      // identical pixels; the lambdas' copies of the pointer keep it alive.
      auto input = std::make_shared<std::vector<unsigned char>>(BgrPixels(size));
      Register(packing.kase, size.Name(), "kafx", [input, &packing, size](benchmark::State& state) {
        for (auto _ : state) {
          // Set again on each pass because pack takes the count by non-const reference and may
          // change it.
          unsigned bytes = unsigned(input->size());
          unsigned char* out = packing.pack(input->data(), bytes, packing.red, packing.green, packing.blue);
          benchmark::DoNotOptimize(out);
          std::free(out);
        }
        state.SetItemsProcessed(state.iterations() * size.Pixels());
      });
#ifdef KAFX_BENCH_PIXMAN
      Register(packing.kase, size.Name(), "pixman", [input, &packing, size](benchmark::State& state) {
        // Rows of 3 bytes a pixel: pixman wants strides in whole words, which
        // every width here (a multiple of 4) gives.
        const int inStride = size.width * 3, outStride = size.width * packing.bytesPerPixel;
        // Counted in 32-bit words, which also gives the alignment pixman needs: 640 pixels at 2
        // bytes are 1280 bytes, or 320 words a row.
        std::vector<std::uint32_t> out(std::size_t(outStride / 4) * size.height);
        // Both images use the caller's memory without copying it, so input and out must outlive
        // them.
        pixman_image_t* from = pixman_image_create_bits(PIXMAN_r8g8b8, size.width, size.height,
                                                        reinterpret_cast<uint32_t*>(input->data()), inStride);
        pixman_image_t* to = pixman_image_create_bits(packing.format, size.width, size.height, out.data(), outStride);
        auto composite = [&] {
          pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, size.width, size.height);
        };
        // One conversion before timing fills out for the comparison below.
        composite();
        unsigned bytes = unsigned(input->size());
        unsigned char* packed = packing.pack(input->data(), bytes, packing.red, packing.green, packing.blue);
        std::string mismatch;
        const unsigned char* theirs = reinterpret_cast<const unsigned char*>(out.data());
        for (std::int64_t i = 0; i < size.Pixels() && mismatch.empty(); ++i) {
          std::uint32_t a = 0, b = 0;
          std::memcpy(&a, packed + i * packing.bytesPerPixel, packing.bytesPerPixel);
          std::memcpy(&b, theirs + i * packing.bytesPerPixel, packing.bytesPerPixel);
          // Both words start at zero, so a 2-byte pixel leaves the same unused half in each. With
          // the mask 0x00FFFFFF, 0xFF102030 and 0x00102030 agree: their XOR is 0xFF000000, which
          // the mask clears.
          if ((a ^ b) & packing.mask) {
            mismatch = "pixman's word for pixel " + std::to_string(i) + " differs from kafx's";
          }
        }
        std::free(packed);
        TimeUnlessMismatch(state, mismatch, size.Pixels(), composite);
        // Released only after the timing, since composite still draws through both images.
        pixman_image_unref(from);
        pixman_image_unref(to);
      });
#endif
      // Sized by the packed output, not by the 3-byte input.
      RegisterMemcpy(packing.kase, size.Name(), std::size_t(size.Pixels()) * packing.bytesPerPixel, size.Pixels());
    }
  }
#ifdef KAFX_BENCH_PIXMAN
  Note("case 4: pixman's words checked against the packers' bit for bit (the x byte of x8r8g8b8 excluded); the "
       "packers' time includes allocating and freeing their output");
#else
  Note("pixman not found: the pixman packing cases are skipped");
#endif
}

}  // namespace kafx_bench
