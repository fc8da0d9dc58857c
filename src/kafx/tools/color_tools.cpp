#include "kafx/tools/color_tools.h"

#include <cstdint>

namespace kafx {

namespace {

// One channel: a - trunc(d * f), kept to its low 8 bits. |d * f| stays below
// 2^40 (|d| <= 255, f <= 2^32 - 1), so the truncation toward zero is exact in
// 64 bits and the wrap of far extrapolations is the true one.
DWORD Channel(DWORD from, DWORD to, int shift, double f) {
  const int a = int((from >> shift) & 0xFF);
  const int b = int((to >> shift) & 0xFF);
  const std::int64_t moved = static_cast<std::int64_t>(double(a - b) * f);
  return DWORD(std::uint64_t(std::int64_t(a) - moved) & 0xFF) << shift;
}

// Appends entries first .. last - 1; on running out of memory the list is
// emptied, so a caller never gets a partial gradient.
LIST<DWORD> Interpolations(DWORD from, DWORD to, unsigned count, unsigned first, unsigned last) {
  LIST<DWORD> colors;
  for (unsigned i = first; i < last; ++i) {
    if (!colors.AddTail(KaColorTools::InterpolateColor(from, to, count, i))) {
      colors.RemoveAll();  // no longer lost: an empty list that takes items again
      break;
    }
  }
  return colors;
}

}  // namespace

namespace KaColorTools {

DWORD InterpolateColor(DWORD from, DWORD to, unsigned steps, unsigned index) {
  if (steps == 0) return 0x00FFFFFF;
  // steps stays unsigned: every step count up to 2^32 - 1 interpolates.
  const double f = double(index) / double(steps);
  return Channel(from, to, 16, f) | Channel(from, to, 8, f) | Channel(from, to, 0, f);
}

LIST<DWORD> GetColorInterpolationsInclusive(DWORD from, DWORD to, unsigned count) {
  if (count < 2) return LIST<DWORD>();
  return Interpolations(from, to, count, 0, count);
}

LIST<DWORD> GetColorInterpolationsExclusive(DWORD from, DWORD to, unsigned count) {
  if (count < 3) return LIST<DWORD>();
  return Interpolations(from, to, count, 1, count - 1);
}

}  // namespace KaColorTools

DWORD GetInvertedColor(DWORD color) { return ~color & 0x00FFFFFF; }

}  // namespace kafx
