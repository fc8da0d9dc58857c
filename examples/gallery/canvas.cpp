#include "canvas.h"

bool Reduce(const KaSurface& from, int factor, KaSurface& to) {
  if (factor < 1 || from.Width() < factor || from.Height() < factor) return false;
  // Leftover edge pixels are dropped: width 10 by factor 3 gives 3, and column 9 is unread.
  const int width = from.Width() / factor;
  const int height = from.Height() / factor;
  if (!to.Allocate(width, height, KaSurface::RGB_32)) return false;
  const unsigned n = unsigned(factor * factor);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned sum[3] = {0, 0, 0};
      for (int j = 0; j < factor; ++j) {
        for (int i = 0; i < factor; ++i) {
          const DWORD c = from.GetColor(x * factor + i, y * factor + j);
          for (int k = 0; k < 3; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
        }
      }
      // Adding n / 2 rounds to nearest: with n = 4, a sum of 7 gives 9 / 4 = 2.
      to.SetColor(x, y, DWORD((sum[0] + n / 2) / n) | DWORD((sum[1] + n / 2) / n) << 8 | DWORD((sum[2] + n / 2) / n) << 16);
    }
  }
  return true;
}
