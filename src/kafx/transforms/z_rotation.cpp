#include "kafx/transforms/z_rotation.h"

#include <cstdint>

#include "kafx/base/rounding.h"
#include "kafx/transforms/detail/float_constants.h"

KaZRotation::KaZRotation(const CRect& area, int angle) : PIXEL_OP<CPoint>(area) {
  CreateBuffer();
  ReCalculate(angle);
}

void KaZRotation::ReCalculate(int angle) {
  PIXEL_OP_BUFFER<CPoint>* buffer = Buffer.get();
  if (buffer) {
    const int c = angle % 360;  // truncating: keeps the sign, -359..359
    const bool edgeOn = c == 90 || c == 270 || c == -90 || c == -270;
    const int width = buffer->cx;
    const int height = buffer->cy;
    // The cosine at the resolution of 1/1000, rounded to the nearest
    // integer; it is 0 only edge on, which never divides.
    const int e = edgeOn ? 0 : ACosB(1000, c);
    // W * 0.5 as a float: W = 100 gives 50.0, W = 101 gives 50.5.
    const float half = static_cast<float>(double(width) * double(kafx::detail::kHalf));
    for (int i = 0; i < width; ++i) {
      int column = kNoSource;
      if (e != 0) {
        // (i - half) * 1000 rounded to a float, then divided in double.
        const float t = static_cast<float>((double(i) - double(half)) * double(kafx::detail::kThousand));
        column = kafx::round(double(half) + double(t) / double(e));
      }
      CPoint* cells = buffer->Columns[i];
      for (int j = 0; j < height; ++j) cells[j] = CPoint(column, j);
    }
  }
  Broadcast(0);
}
