#include "kafx/base/rounding.h"

#include <climits>
#include <cmath>

namespace kafx {

namespace {

// Saturating conversion of an already integral double.
int Saturate(double whole) {
  // NaN fails both comparisons below and would otherwise reach the cast.
  if (std::isnan(whole)) return INT_MIN;
  if (whole >= 2147483647.0) return INT_MAX;
  if (whole <= -2147483648.0) return INT_MIN;
  return static_cast<int>(whole);
}

}  // namespace

int round(double value) { return Saturate(std::round(value)); }

int truncate(double value) { return Saturate(std::trunc(value)); }

int ACosB(int scale, int degrees) {
  const double radians = double(degrees) * 3.14159265358979323846 / 180.0;
  return kafx::round(double(scale) * std::cos(radians));
}

unsigned char CountBits(DWORD mask) { return static_cast<unsigned char>(__builtin_popcount(mask)); }

}  // namespace kafx
