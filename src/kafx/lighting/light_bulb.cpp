#include "kafx/lighting/light_bulb.h"

#include <cstdint>

#include "kafx/base/rounding.h"
#include "kafx/framework/detail/column_chunks.h"

namespace kafx {

namespace {

// The square of side 2 * radius around center, or an empty rectangle at
// center when the radius is not positive or a side leaves the int range.
CRect BulbArea(const CPoint& center, int radius) {
  if (radius <= 0) return CRect(center.x, center.y, center.x, center.y);
  const std::int64_t left = std::int64_t(center.x) - radius;
  const std::int64_t top = std::int64_t(center.y) - radius;
  const std::int64_t right = std::int64_t(center.x) + radius;
  const std::int64_t bottom = std::int64_t(center.y) + radius;
  if (left < INT32_MIN || top < INT32_MIN || right > INT32_MAX || bottom > INT32_MAX) {
    return CRect(center.x, center.y, center.x, center.y);
  }
  return CRect(int(left), int(top), int(right), int(bottom));
}

// other's size at topLeft, the far edges held at INT32_MAX.
CRect CopyArea(const CPoint& topLeft, const CRect& other) {
  const std::int64_t width = other.Width64() > 0 ? other.Width64() : 0;
  const std::int64_t height = other.Height64() > 0 ? other.Height64() : 0;
  std::int64_t right = std::int64_t(topLeft.x) + width;
  std::int64_t bottom = std::int64_t(topLeft.y) + height;
  if (right > INT32_MAX) right = INT32_MAX;
  if (bottom > INT32_MAX) bottom = INT32_MAX;
  return CRect(topLeft.x, topLeft.y, int(right), int(bottom));
}

}  // namespace

KaLightBulb::KaLightBulb(const CPoint& center, int radius, int intensity, DWORD color)
    : PIXEL_OP<int>(BulbArea(center, radius)), Radius(radius), Intensity(intensity), Color(color) {
  if (CreateBuffer()) FillColumns(0, Buffer->cx);
}

KaLightBulb::KaLightBulb(const CPoint& center, int radius, int intensity, DWORD color, KaExecutor& executor)
    : PIXEL_OP<int>(BulbArea(center, radius)), Radius(radius), Intensity(intensity), Color(color) {
  if (!CreateBuffer()) return;
  // The disc costs more than the corners: interleaved chunks of columns.
  auto fill = [this](int begin, int end) { FillColumns(begin, end); };
  // About 8 ns a cell on one core (a 256 x 256 bulb in 0.55 ms).
  kafx::detail::FillColumnChunks(executor, Buffer->cx, Buffer->cy, 8.0, fill);
}

KaLightBulb::KaLightBulb(const CPoint& topLeft, const KaLightBulb& other)
    : PIXEL_OP<int>(CopyArea(topLeft, other.Area)),
      Radius(other.Radius),
      Intensity(other.Intensity),
      Color(other.Color) {
  Buffer = other.Buffer;
}

void KaLightBulb::FillColumns(int begin, int end) {
  PIXEL_OP_BUFFER<int>& buffer = *Buffer;
  const std::int64_t hw = buffer.cx / 2;
  const std::int64_t hh = buffer.cy / 2;
  // The normaliser comes from the width alone; it is Radius squared here.
  const double n = double(hw * hw);
  const std::int64_t r2 = std::int64_t(Radius) * Radius;
  const int shifts[3] = {0, 8, 16};  // red, green, blue
  // Intensity times a channel, exact in 64 bits and in a double (< 2^40).
  double scaled[3];
  for (int k = 0; k < 3; ++k) scaled[k] = double(std::int64_t(Intensity) * ((Color >> shifts[k]) & 0xFF));

  for (int i = begin; i < end; ++i) {
    int* column = buffer.Columns[i];
    for (int j = 0; j < buffer.cy; ++j) {
      const std::int64_t d2 = (i - hw) * (i - hw) + (j - hh) * (j - hh);
      if (d2 > r2) {
        column[j] = -1;
        continue;
      }
      DWORD cell = 0;
      for (int k = 0; k < 3; ++k) {
        int c;
        if (d2 == 0) {
          // Deliberately the float constant: 12750 * 0.01f is 127.4999971,
          // which rounds to 127 where the exact hundredth would give 128.
          c = kafx::round(scaled[k] * double(0.01f));
        } else {
          // t is kept in single precision, the hundredth in double.
          const float t = float(1.0 - double(d2) / n);
          c = kafx::round(scaled[k] * double(t) * 0.01);
        }
        cell |= (DWORD(c) & 0xFF) << shifts[k];
      }
      column[j] = int(cell);
    }
  }
}

}  // namespace kafx
