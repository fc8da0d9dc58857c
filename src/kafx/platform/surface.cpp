#include "kafx/platform/surface.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kafx {

namespace {

// Indexed by KaSurface::FORMAT.
const KaPixelLayout kLayouts[] = {
    {8, 0, 0, 0, false, true},                                // PALETTE_8
    {16, 0x0000F800, 0x000007E0, 0x0000001F, true, false},    // RGB_565
    {16, 0x00007C00, 0x000003E0, 0x0000001F, true, false},    // RGB_555
    {16, 0x00007C00, 0x000003E0, 0x0000001F, false, false},   // RGB_16_NO_MASKS
    {24, 0x00FF0000, 0x0000FF00, 0x000000FF, false, false},   // RGB_24
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, true, false},    // RGB_32
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, false, false},   // RGB_32_NO_MASKS
};

constexpr int kFormatCount = sizeof(kLayouts) / sizeof(kLayouts[0]);

bool ValidFormat(KaSurface::FORMAT format) { return int(format) >= 0 && int(format) < kFormatCount; }

// A channel of `bits` bits widened to 8 by repeating its top bits.
DWORD Widen(DWORD channel, int bits) {
  // A 5-bit 16 becomes 128, then 128 | 4 = 132. One repeat fills the low bits only because
  // channels here have 5 or 6 bits.
  DWORD wide = channel << (8 - bits);
  return wide | (wide >> bits);
}

DWORD Pack(DWORD red, DWORD green, DWORD blue) { return red | (green << 8) | (blue << 16); }

// Three bits of red, three of green and two of blue (index rrrgggbb), each
// spread evenly over 0 .. 255 with rounding. The levels are symmetric (level
// k and level max - k add up to 255), so inverting an entry gives an entry.
void FillDefaultPalette(DWORD* palette) {
  for (int i = 0; i < 256; ++i) {
    // Adding 3, half the divisor rounded down, rounds to nearest: level 1 gives 258 / 7 = 36 and
    // level 6 gives 1533 / 7 = 219, which add up to 255.
    const DWORD red = DWORD(((i >> 5) & 7) * 255 + 3) / 7;
    const DWORD green = DWORD(((i >> 2) & 7) * 255 + 3) / 7;
    const DWORD blue = DWORD((i & 3) * 255 + 1) / 3;
    palette[i] = Pack(red, green, blue);
  }
}

}  // namespace

const KaPixelLayout& KaSurface::Layout(FORMAT format) {
  // An invalid format falls back to RGB_32, so the table is never indexed out of range.
  return kLayouts[ValidFormat(format) ? format : RGB_32];
}

KaSurface::KaSurface() { FillDefaultPalette(palette_); }

KaSurface::~KaSurface() { Release(); }

// The member initializers have already made this object empty, so the Release inside the
// assignment finds nothing to free.
KaSurface::KaSurface(KaSurface&& other) noexcept { *this = std::move(other); }

KaSurface& KaSurface::operator=(KaSurface&& other) noexcept {
  if (this == &other) return *this;
  Release();
  bits_ = other.bits_;
  block_ = other.block_;
  width_ = other.width_;
  height_ = other.height_;
  pitch_ = other.pitch_;
  format_ = other.format_;
  owned_ = other.owned_;
  std::memcpy(palette_, other.palette_, sizeof palette_);
  other.bits_ = nullptr;
  other.block_ = nullptr;
  other.owned_ = false;
  other.width_ = other.height_ = other.pitch_ = 0;
  FillDefaultPalette(other.palette_);
  return *this;
}

KaSurface KaSurface::Copy() const {
  KaSurface copy;
  if (!bits_ || !copy.Allocate(width_, height_, format_)) return copy;
  // Only the pixels of a row are copied, since a wrapped source may have a larger pitch than the
  // copy.
  const std::size_t row = std::size_t(width_) * BytesPerPixel();
  for (int y = 0; y < height_; ++y) std::memcpy(copy.Row(y), Row(y), row);
  std::memcpy(copy.palette_, palette_, sizeof palette_);
  return copy;
}

bool KaSurface::Allocate(int width, int height, FORMAT format) {
  if (width <= 0 || height <= 0 || !ValidFormat(format)) return false;
  const std::int64_t pitch = std::int64_t(width) * BytesPerPixel(format);
  if (pitch > kMaxAllocatedBytes / height) return false;
  // From calloc, which reuses the heap and skips zeroing pages fresh from
  // the kernel (a mapping of their own, faulted in again at every picture
  // loaded, made 1080p JPEG loads 15 % slower), a line more than asked so
  // that the pixels start on a 64-byte line.
  constexpr std::uintptr_t kLine = 64;
  void* block = std::calloc(static_cast<std::size_t>(pitch * height) + kLine - 1, 1);
  if (!block) return false;
  Release();
  block_ = block;
  bits_ = reinterpret_cast<BYTE*>((reinterpret_cast<std::uintptr_t>(block) + kLine - 1) & ~(kLine - 1));
  width_ = width;
  height_ = height;
  pitch_ = static_cast<int>(pitch);
  format_ = format;
  owned_ = true;
  return true;
}

bool KaSurface::Wrap(void* bits, int width, int height, int pitch, FORMAT format) {
  if (!bits || width <= 0 || height <= 0 || !ValidFormat(format)) return false;
  // Compared in 64 bits because width times the pixel size can overflow an int. A negative pitch
  // fails here too, so bottom-up memory cannot be wrapped.
  if (std::int64_t(pitch) < std::int64_t(width) * BytesPerPixel(format)) return false;
  Release();
  bits_ = static_cast<BYTE*>(bits);
  width_ = width;
  height_ = height;
  pitch_ = pitch;
  format_ = format;
  owned_ = false;
  return true;
}

void KaSurface::Release() {
  if (owned_) std::free(block_);
  block_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = pitch_ = 0;
  owned_ = false;
}

void KaSurface::SetPalette(const DWORD* colors, int count) {
  if (!colors || count <= 0) return;
  if (count > 256) count = 256;
  // Clearing the top byte keeps a palette entry from ever equalling kInvalidColor.
  for (int i = 0; i < count; ++i) palette_[i] = colors[i] & 0x00FFFFFF;
}

namespace {

DWORD ToColorIn(KaSurface::FORMAT format, const DWORD* palette, DWORD value) {
  switch (format) {
    case KaSurface::PALETTE_8:
      return palette[value & 0xFF];
    case KaSurface::RGB_565:
      return Pack(Widen((value >> 11) & 31, 5), Widen((value >> 5) & 63, 6), Widen(value & 31, 5));
    case KaSurface::RGB_555:
    case KaSurface::RGB_16_NO_MASKS:
      return Pack(Widen((value >> 10) & 31, 5), Widen((value >> 5) & 31, 5), Widen(value & 31, 5));
    case KaSurface::RGB_24:
    case KaSurface::RGB_32:
    case KaSurface::RGB_32_NO_MASKS:
      return Pack((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  }
  return KaSurface::kInvalidColor;
}

DWORD FromColorIn(KaSurface::FORMAT format, const DWORD* palette, DWORD color) {
  const DWORD red = color & 0xFF;
  const DWORD green = (color >> 8) & 0xFF;
  const DWORD blue = (color >> 16) & 0xFF;
  switch (format) {
    case KaSurface::PALETTE_8: {
      DWORD best = 0;
      DWORD bestDistance = 0xFFFFFFFF;
      for (DWORD i = 0; i < 256; ++i) {
        const int dr = int(palette[i] & 0xFF) - int(red);
        const int dg = int((palette[i] >> 8) & 0xFF) - int(green);
        const int db = int((palette[i] >> 16) & 0xFF) - int(blue);
        const DWORD distance = DWORD(dr * dr + dg * dg + db * db);
        // The strict comparison keeps the lowest index on a tie. The largest possible distance is
        // 3 * 255 * 255 = 195075, far below the starting value.
        if (distance < bestDistance) {
          best = i;
          bestDistance = distance;
        }
      }
      return best;
    }
    case KaSurface::RGB_565:
      // Colour 0x00804020 has red 0x20, green 0x40 and blue 0x80, giving 0x2000 | 0x0200 | 0x0010
      // = 0x2210.
      return ((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3);
    case KaSurface::RGB_555:
    case KaSurface::RGB_16_NO_MASKS:
      return ((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3);
    case KaSurface::RGB_24:
    case KaSurface::RGB_32:
    case KaSurface::RGB_32_NO_MASKS:
      return (red << 16) | (green << 8) | blue;
  }
  return 0;
}

const DWORD* DefaultPalette() {
  // Built once on first use; C++ makes that initialization safe when several threads arrive
  // together.
  static const struct Palette {
    DWORD entries[256];
    Palette() { FillDefaultPalette(entries); }
  } palette;
  return palette.entries;
}

}  // namespace

DWORD KaSurface::ToColor(DWORD value) const { return ToColorIn(format_, palette_, value); }
DWORD KaSurface::FromColor(DWORD color) const { return FromColorIn(format_, palette_, color); }

DWORD KaSurface::WordFromColor(FORMAT format, DWORD color) {
  return FromColorIn(ValidFormat(format) ? format : RGB_32, DefaultPalette(), color);
}
DWORD KaSurface::ColorFromWord(FORMAT format, DWORD word) {
  return ToColorIn(ValidFormat(format) ? format : RGB_32, DefaultPalette(), word);
}

DWORD KaSurface::GetValue(int x, int y) const {
  // Pixels are put together byte by byte, so a wrapped buffer needs no alignment and a 24-bit read
  // never touches a fourth byte.
  const BYTE* p = Row(y) + std::ptrdiff_t(x) * BytesPerPixel();
  switch (BytesPerPixel()) {
    case 1:
      return p[0];
    case 2:
      return DWORD(p[0]) | DWORD(p[1]) << 8;
    case 3:
      return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
    default:
      return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
  }
}

void KaSurface::SetValue(int x, int y, DWORD value) {
  const int bytes = BytesPerPixel();
  BYTE* p = Row(y) + std::ptrdiff_t(x) * bytes;
  // Lowest byte first, mirroring GetValue. Bits of value above the pixel size are dropped.
  for (int i = 0; i < bytes; ++i) p[i] = BYTE(value >> (8 * i));
}

DWORD KaSurface::GetColor(int x, int y) const {
  // GetValue does no checking of its own, so the bounds test has to come first.
  if (!bits_ || !Contains(x, y)) return kInvalidColor;
  return ToColor(GetValue(x, y));
}

bool KaSurface::SetColor(int x, int y, DWORD color) {
  if (!bits_ || !Contains(x, y)) return false;
  SetValue(x, y, FromColor(color));
  return true;
}

}  // namespace kafx
