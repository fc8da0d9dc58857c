// The compatible bitmap's packers: PackPixels16 and PackPixels32 with channel
// widths from the first bytes (any int: in range, zero, negative, too wide)
// and the rest of the input as blue, green, red pixels. Each answer is
// checked word by word against the packing formula.

#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "kafx/images/compatible_bitmap.h"

namespace {

// One mode byte; an odd mode takes small signed widths (around the valid
// 1..8), else full 32-bit ones.
void Widths(kafx::fuzz::InputReader& in, int* red, int* green, int* blue) {
  if (in.Byte() & 1) {
    *red = in.SignedByte();
    *green = in.SignedByte();
    *blue = in.SignedByte();
  } else {
    *red = in.Int32();
    *green = in.Int32();
    *blue = in.Int32();
  }
}

bool Fits16(int r, int g, int b) {
  const auto ok = [](int w) { return w >= 1 && w <= 8; };
  return ok(r) && ok(g) && ok(b) && r + g + b <= 16;
}

bool Fits32(int r, int g, int b) {
  const auto ok = [](int w) { return w >= 8 && w <= 32; };
  return ok(r) && ok(g) && ok(b) && std::int64_t(r) + g + b <= 32;
}

}  // namespace

bool FuzzPack(const std::uint8_t* data, std::size_t size) {
  kafx::fuzz::InputReader in(data, size);
  int red = 0, green = 0, blue = 0;
  Widths(in, &red, &green, &blue);
  const std::uint8_t* pixels = in.Rest();
  const unsigned length = static_cast<unsigned>(in.RestSize());
  const unsigned groups = length / 3;
  bool packed = false;

  unsigned size16 = length;
  unsigned char* out16 = PackPixels16(pixels, size16, red, green, blue);
  KAFX_FUZZ_CHECK((out16 != nullptr) == Fits16(red, green, blue));
  if (out16) {
    KAFX_FUZZ_CHECK(size16 == groups * 2);
    for (unsigned i = 0; i < groups; ++i) {
      const std::uint8_t* p = pixels + 3 * i;  // blue, green, red
      const unsigned word = unsigned(p[2] >> (8 - red)) << (green + blue) | unsigned(p[1] >> (8 - green)) << blue |
                            unsigned(p[0] >> (8 - blue));
      KAFX_FUZZ_CHECK((out16[2 * i] | out16[2 * i + 1] << 8) == int(word));
    }
    std::free(out16);
    packed = true;
  } else {
    KAFX_FUZZ_CHECK(size16 == length);
  }

  unsigned size32 = length;
  unsigned char* out32 = PackPixels32(pixels, size32, red, green, blue);
  if (out32) {
    KAFX_FUZZ_CHECK(Fits32(red, green, blue));
    KAFX_FUZZ_CHECK(size32 == groups * 4);
    for (unsigned i = 0; i < groups; ++i) {
      const std::uint8_t* p = pixels + 3 * i;
      const std::uint64_t word = std::uint64_t(p[2]) << (red - 8) << (green + blue) |
                                 std::uint64_t(p[1]) << (green - 8) << blue | std::uint64_t(p[0]) << (blue - 8);
      const std::uint32_t got = std::uint32_t(out32[4 * i]) | std::uint32_t(out32[4 * i + 1]) << 8 |
                                std::uint32_t(out32[4 * i + 2]) << 16 | std::uint32_t(out32[4 * i + 3]) << 24;
      KAFX_FUZZ_CHECK(got == std::uint32_t(word));
    }
    std::free(out32);
    packed = true;
  } else {
    KAFX_FUZZ_CHECK(size32 == length);
  }
  return packed;
}

KAFX_FUZZ_ENTRY(FuzzPack)
