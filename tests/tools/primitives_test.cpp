#include "kafx/tools/primitives.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kafx/platform/gdi_diagnostics.h"
#include "kafx/tools/color_tools.h"

// Found by argument lookup, so failures print points as (x, y).
std::ostream& operator<<(std::ostream& os, const CPoint& p) { return os << "(" << p.x << ", " << p.y << ")"; }

namespace {

using Points = std::vector<CPoint>;

void Record(void* context, int x, int y, DWORD) { static_cast<Points*>(context)->push_back(CPoint(x, y)); }

// A memory device context whose pixel writes are recorded in order.
class Canvas {
 public:
  explicit Canvas(int width = 16, int height = 16, KaSurface::FORMAT format = KaSurface::RGB_32) {
    dc_.CreateMemoryDC(width, height, format);
    KaGdiDiagnostics::TracePixelWrites(dc_, Record, &writes_);
  }
  HDC dc() const { return dc_; }
  KaSurface& surface() const { return *dc_.GetSurface(); }
  Points TakeWrites() {
    Points taken;
    taken.swap(writes_);
    return taken;
  }
  // Every byte of the surface, to compare whole states.
  std::vector<BYTE> Bytes() const {
    const KaSurface& s = surface();
    return std::vector<BYTE>(s.Bits(), s.Bits() + std::size_t(s.Pitch()) * s.Height());
  }
  // Varied pixels, each a value the format writes (unused bits clear, a
  // palette index whose entry is its own nearest colour).
  void FillPattern() {
    KaSurface& s = surface();
    std::uint32_t state = 12345;
    for (int y = 0; y < s.Height(); ++y) {
      for (int x = 0; x < s.Width(); ++x) {
        state = state * 1103515245u + 12345u;
        s.SetValue(x, y, s.FromColor(s.ToColor(state >> 8)));
      }
    }
  }

 private:
  KaDeviceContext dc_;
  Points writes_;
};

// The walk written out plainly: every step of the integer midpoint method,
// with 64-bit distances, keeping the points inside clip.
Points ReferenceWalk(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, const CRect& clip) {
  const std::int64_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
  const std::int64_t dy = y2 > y1 ? y2 - y1 : y1 - y2;
  const std::int64_t sx = x1 > x2 ? -1 : 1;
  const std::int64_t sy = y1 > y2 ? -1 : 1;
  const bool xMajor = dx >= dy;
  const std::int64_t n = (xMajor ? dx : dy) + 1;
  std::int64_t e = xMajor ? 2 * dy - dx : 2 * dx - dy;
  const std::int64_t straight = xMajor ? 2 * dy : 2 * dx;
  const std::int64_t diagonal = xMajor ? 2 * (dy - dx) : 2 * (dx - dy);
  std::int64_t x = x1, y = y1;
  Points points;
  for (std::int64_t i = 0; i < n; ++i) {
    if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) points.push_back(CPoint(int(x), int(y)));
    if (e < 0) {
      e += straight;
      (xMajor ? x : y) += xMajor ? sx : sy;
    } else {
      e += diagonal;
      x += sx;
      y += sy;
    }
  }
  return points;
}

struct LineCase {
  unsigned x1, y1, x2, y2;
  Points forward;   // from (x1, y1)
  Points backward;  // the same line drawn from (x2, y2)
};

TEST(PrimitivesTest, LinesVisitTheirPixelsInWalkOrder) {
  const LineCase cases[] = {
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      // An error of exactly 0 steps diagonally: the two directions differ.
      {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}, {{2, 1}, {1, 0}, {0, 0}}},
      {4, 0, 0, 3, {{4, 0}, {3, 1}, {2, 2}, {1, 2}, {0, 3}}, {{0, 3}, {1, 2}, {2, 1}, {3, 1}, {4, 0}}},
      // y major.
      {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}, {{1, 3}, {1, 2}, {0, 1}, {0, 0}}},
      // Equal differences: x major, a pure diagonal.
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},
      {3, 3, 3, 3, {{3, 3}}, {{3, 3}}},
      {2, 5, 2, 2, {{2, 5}, {2, 4}, {2, 3}, {2, 2}}, {{2, 2}, {2, 3}, {2, 4}, {2, 5}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << CPoint(c.x1, c.y1) << " to " << CPoint(c.x2, c.y2));
    Canvas canvas;
    KaPrimitives::DrawLine(canvas.dc(), c.x1, c.y1, c.x2, c.y2, 0x00ABCDEF);
    EXPECT_EQ(canvas.TakeWrites(), c.forward);
    for (const CPoint& p : c.forward) EXPECT_EQ(GetPixel(canvas.dc(), p.x, p.y), 0x00ABCDEFu) << p;
    KaPrimitives::DrawInvertedLine(canvas.dc(), c.x2, c.y2, c.x1, c.y1);
    EXPECT_EQ(canvas.TakeWrites(), c.backward);
  }
}

TEST(PrimitivesTest, InvertedLinesInvertWhatTheyRead) {
  Canvas canvas(8, 8, KaSurface::RGB_24);
  SetPixelV(canvas.dc(), 1, 0, 0x00102030);
  KaPrimitives::DrawInvertedLine(canvas.dc(), 0, 0, 2, 0);
  EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), 0x00FFFFFFu);
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 0), GetInvertedColor(0x00102030));
  EXPECT_EQ(GetPixel(canvas.dc(), 2, 0), 0x00FFFFFFu);
  EXPECT_EQ(GetPixel(canvas.dc(), 3, 0), 0u);
}

// Lines leaving the surface, or starting far outside it, set exactly the
// pixels inside that the whole walk would set, in the same order.
TEST(PrimitivesTest, ClippedWalksMatchTheWholeWalk) {
  Canvas canvas(16, 12);
  const CRect limits[] = {CRect(0, 0, 16, 12), CRect(3, 2, 11, 9)};
  std::uint64_t state = 99;
  auto next = [&](unsigned range) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return unsigned((state >> 33) % range);
  };
  for (const CRect& limit : limits) {
    SetClipRect(canvas.dc(), &limit);
    for (int n = 0; n < 600; ++n) {
      // Mostly short lines around the surface; some that start up to a
      // million pixels away.
      const unsigned range = n < 540 ? 40 : 1000000;
      unsigned c[4] = {next(range), next(range), next(range), next(range)};
      if (n >= 540) c[n % 2 ? 0 : 2] = next(16);  // one end near the surface
      SCOPED_TRACE(testing::Message() << "line " << CPoint(c[0], c[1]) << " to " << CPoint(c[2], c[3]));
      KaPrimitives::DrawLine(canvas.dc(), c[0], c[1], c[2], c[3], 0);
      ASSERT_EQ(canvas.TakeWrites(), ReferenceWalk(c[0], c[1], c[2], c[3], limit));
    }
  }
}

TEST(PrimitivesTest, EnormousLinesAreWalkedOnlyWhereTheyCross) {
  Canvas canvas;
  // Horizontal, each way: all of row 3, in walk order.
  KaPrimitives::DrawLine(canvas.dc(), 0, 3, 4000000000u, 3, 0);
  Points row;
  for (int x = 0; x < 16; ++x) row.push_back(CPoint(x, 3));
  EXPECT_EQ(canvas.TakeWrites(), row);
  KaPrimitives::DrawLine(canvas.dc(), 4294967295u, 3, 0, 3, 0);
  EXPECT_EQ(canvas.TakeWrites(), Points(row.rbegin(), row.rend()));

  // Slope 1/2: the error starts at 0 and alternates between 0 and -4e9, so
  // from (0, 0) the pixels are (j, ceil(j / 2)), and ending at (0, 0) they
  // are (j, floor(j / 2)), visited from j = 15 down to 0.
  KaPrimitives::DrawLine(canvas.dc(), 0, 0, 4000000000u, 2000000000u, 0);
  Points forward;
  for (int j = 0; j < 16; ++j) forward.push_back(CPoint(j, (j + 1) / 2));
  EXPECT_EQ(canvas.TakeWrites(), forward);
  KaPrimitives::DrawLine(canvas.dc(), 4000000000u, 2000000000u, 0, 0, 0);
  Points backward;
  for (int j = 15; j >= 0; --j) backward.push_back(CPoint(j, j / 2));
  EXPECT_EQ(canvas.TakeWrites(), backward);

  // The largest possible lines, and lines wholly beyond the signed range.
  KaPrimitives::DrawLine(canvas.dc(), 0, 0, 4294967295u, 4294967295u, 0);
  Points diagonal;
  for (int j = 0; j < 16; ++j) diagonal.push_back(CPoint(j, j));
  EXPECT_EQ(canvas.TakeWrites(), diagonal);
  KaPrimitives::DrawLine(canvas.dc(), 3000000000u, 0, 3000000000u, 4294967295u, 0);
  KaPrimitives::DrawInvertedLine(canvas.dc(), 4294967295u, 4294967295u, 2147483648u, 2147483648u);
  EXPECT_TRUE(canvas.TakeWrites().empty());
}

TEST(PrimitivesTest, RectangleOutlinesRunClockwiseFromTheTopLeft) {
  Canvas canvas(32, 32);
  KaPrimitives::DrawRectangle(canvas.dc(), 10, 20, 13, 23, 0x00123456);
  const Points expected = {{10, 20}, {11, 20}, {12, 20}, {13, 20}, {13, 21}, {13, 22},
                           {13, 23}, {12, 23}, {11, 23}, {10, 23}, {10, 22}, {10, 21}};
  EXPECT_EQ(canvas.TakeWrites(), expected);
  for (const CPoint& p : expected) EXPECT_EQ(GetPixel(canvas.dc(), p.x, p.y), 0x00123456u) << p;
  EXPECT_EQ(GetPixel(canvas.dc(), 11, 21), 0u);

  KaPrimitives::DrawInvertedRectangle(canvas.dc(), 10, 20, 13, 23);
  EXPECT_EQ(canvas.TakeWrites(), expected);
}

TEST(PrimitivesTest, ThinOutlinesVisitSomePixelsTwice) {
  Canvas canvas;
  // Two rows high: the corners are visited twice, so one inverted outline
  // gives them back their colours and inverts the rest.
  canvas.FillPattern();
  std::vector<DWORD> before;
  for (int x = 2; x <= 6; ++x) {
    before.push_back(GetPixel(canvas.dc(), x, 3));
    before.push_back(GetPixel(canvas.dc(), x, 4));
  }
  KaPrimitives::DrawInvertedRectangle(canvas.dc(), 2, 3, 6, 4);
  for (int x = 2, k = 0; x <= 6; ++x, k += 2) {
    const bool corner = x == 2 || x == 6;
    EXPECT_EQ(GetPixel(canvas.dc(), x, 3), corner ? before[k] : GetInvertedColor(before[k])) << x;
    EXPECT_EQ(GetPixel(canvas.dc(), x, 4), corner ? before[k + 1] : GetInvertedColor(before[k + 1])) << x;
  }
  canvas.TakeWrites();

  // One column wide: the pixels between the ends are visited twice.
  KaPrimitives::DrawRectangle(canvas.dc(), 4, 2, 4, 5, 0);
  EXPECT_EQ(canvas.TakeWrites(), (Points{{4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 4}, {4, 3}}));

  // One row high, on row 5 and on row 0: the same outline, less what lies
  // above row 0 (the side lines run from top + 1 to top - 1).
  KaPrimitives::DrawRectangle(canvas.dc(), 2, 5, 4, 5, 0);
  EXPECT_EQ(canvas.TakeWrites(), (Points{{2, 5}, {3, 5}, {4, 5}, {4, 6}, {4, 5}, {4, 4},
                                         {4, 5}, {3, 5}, {2, 5}, {2, 4}, {2, 5}, {2, 6}}));
  KaPrimitives::DrawRectangle(canvas.dc(), 2, 0, 4, 0, 0);
  EXPECT_EQ(canvas.TakeWrites(), (Points{{2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 0},
                                         {4, 0}, {3, 0}, {2, 0}, {2, 0}, {2, 1}}));
}

// Drawing an inverted outline twice restores every pixel, on every format and
// for every shape, thin, inverted, leaving the surface or enormous.
TEST(PrimitivesTest, InvertedOutlinesDrawnTwiceRestoreEveryPixel) {
  struct Outline {
    unsigned left, top, right, bottom;
  };
  const Outline outlines[] = {
      {1, 1, 8, 6},   {2, 3, 6, 4},  {4, 2, 4, 6},   {3, 3, 3, 3},          {0, 0, 5, 0},
      {5, 0, 0, 0},   {9, 7, 2, 1},  {0, 0, 0, 0},   {6, 6, 30, 30},        {0, 0, 4000000000u, 4000000000u},
      {4294967295u, 4294967295u, 3, 3},
  };
  const KaSurface::FORMAT formats[] = {KaSurface::PALETTE_8, KaSurface::RGB_565,      KaSurface::RGB_555,
                                       KaSurface::RGB_16_NO_MASKS, KaSurface::RGB_24, KaSurface::RGB_32,
                                       KaSurface::RGB_32_NO_MASKS};
  for (KaSurface::FORMAT format : formats) {
    Canvas canvas(11, 9, format);
    canvas.FillPattern();
    for (const Outline& o : outlines) {
      SCOPED_TRACE(testing::Message() << "format " << format << ", outline " << o.left << ", " << o.top << ", "
                                      << o.right << ", " << o.bottom);
      const std::vector<BYTE> before = canvas.Bytes();
      KaPrimitives::DrawInvertedRectangle(canvas.dc(), o.left, o.top, o.right, o.bottom);
      EXPECT_FALSE(canvas.TakeWrites().empty());
      KaPrimitives::DrawInvertedRectangle(canvas.dc(), o.left, o.top, o.right, o.bottom);
      EXPECT_EQ(canvas.Bytes(), before);
      canvas.TakeWrites();
    }
  }
}

// Distinct colours, so that a copy shows where every pixel came from.
DWORD Tag(int x, int y) { return DWORD(0x00010000 + x * 256 + y); }

void Paint(HDC dc, const CRect& area) {
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) SetPixelV(dc, x, y, Tag(x, y));
}

TEST(PrimitivesTest, QuarterTurnsSendRowsToColumnsFromTheRight) {
  Canvas canvas(128, 64);
  // W = 3, H = 2: row 0 goes to column 102, row 1 to column 101.
  const CRect source(10, 10, 13, 12);
  Paint(canvas.dc(), source);
  RotateAndCopy90(canvas.dc(), source, 100, 50);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(GetPixel(canvas.dc(), 102, 50 + j), Tag(10 + j, 10)) << j;
    EXPECT_EQ(GetPixel(canvas.dc(), 101, 50 + j), Tag(10 + j, 11)) << j;
    EXPECT_EQ(GetPixel(canvas.dc(), 100, 50 + j), 0u) << j;  // the block is H = 2 columns wide
  }
  EXPECT_EQ(GetPixel(canvas.dc(), 102, 53), 0u);

  // Square and tall sources: destination (x + W - 1 - i, y + j) takes source (j, i).
  for (const CRect& block : {CRect(20, 0, 24, 4), CRect(30, 0, 32, 5)}) {
    SCOPED_TRACE(testing::Message() << "source " << block.Width() << " x " << block.Height());
    Paint(canvas.dc(), block);
    RotateAndCopy90(canvas.dc(), block, 60, 20);
    const int w = block.Width(), h = block.Height();
    for (int i = 0; i < h; ++i)
      for (int j = 0; j < w; ++j)
        EXPECT_EQ(GetPixel(canvas.dc(), 60 + w - 1 - i, 20 + j), Tag(block.left + j, block.top + i)) << i << "," << j;
  }
}

TEST(PrimitivesTest, OverlappingQuarterTurnsReadOverwrittenPixels) {
  Canvas canvas(4, 4);
  // a b / c d turned in place: (1, 0) takes a before (1, 0) is read, so the
  // copy gives c a / a a, not the true turn c a / d b.
  const DWORD a = 0x0A, b = 0x0B, c = 0x0C, d = 0x0D;
  SetPixelV(canvas.dc(), 0, 0, a);
  SetPixelV(canvas.dc(), 1, 0, b);
  SetPixelV(canvas.dc(), 0, 1, c);
  SetPixelV(canvas.dc(), 1, 1, d);
  canvas.TakeWrites();
  RotateAndCopy90(canvas.dc(), CRect(0, 0, 2, 2), 0, 0);
  EXPECT_EQ(canvas.TakeWrites(), (Points{{1, 0}, {1, 1}, {0, 0}, {0, 1}}));
  EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), c);
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 0), a);
  EXPECT_EQ(GetPixel(canvas.dc(), 0, 1), a);
  EXPECT_EQ(GetPixel(canvas.dc(), 1, 1), a);
}

// The copy written out plainly, every pixel of the source in order.
void ReferenceRotate(HDC dc, const CRect& source, std::int64_t x, std::int64_t y) {
  const std::int64_t w = source.Width64(), h = source.Height64();
  for (std::int64_t i = 0; i < h; ++i)
    for (std::int64_t j = 0; j < w; ++j) {
      const std::int64_t tx = x + w - 1 - i, ty = y + j;
      const COLORREF color = GetPixel(dc, int(source.left + j), int(source.top + i));
      if (tx <= INT_MAX && ty <= INT_MAX) SetPixelV(dc, int(tx), int(ty), color);
    }
}

TEST(PrimitivesTest, QuarterTurnsLeavingTheSurfaceMatchTheWholeCopy) {
  struct Copy {
    CRect source;
    unsigned x, y;
  };
  const Copy copies[] = {
      {CRect(2, 2, 9, 6), 12, 1},  {CRect(2, 2, 9, 6), 1, 12},  {CRect(0, 0, 16, 16), 3, 5},
      {CRect(-4, -3, 5, 4), 2, 2}, {CRect(10, 1, 20, 9), 7, 0}, {CRect(1, 1, 7, 3), 0, 0},
  };
  for (const Copy& c : copies) {
    SCOPED_TRACE(testing::Message() << "source " << c.source.left << ", " << c.source.top << " to " << c.x << ", "
                                    << c.y);
    Canvas fast(16, 16), plain(16, 16);
    fast.FillPattern();
    plain.FillPattern();
    const CRect limit(1, 0, 15, 14);
    SetClipRect(fast.dc(), &limit);
    SetClipRect(plain.dc(), &limit);
    RotateAndCopy90(fast.dc(), c.source, c.x, c.y);
    ReferenceRotate(plain.dc(), c.source, c.x, c.y);
    EXPECT_EQ(fast.Bytes(), plain.Bytes());
  }
}

TEST(PrimitivesTest, QuarterTurnsOfNothingOrBeyondTheSurfaceDrawNothing) {
  Canvas canvas;
  canvas.FillPattern();
  const std::vector<BYTE> before = canvas.Bytes();
  for (const CRect& empty : {CRect(2, 2, 2, 6), CRect(2, 2, 6, 2), CRect(6, 6, 2, 2), CRect()})
    RotateAndCopy90(canvas.dc(), empty, 0, 0);
  // x + W - 1 - i passes 2^32 here; wrapped, it would land on columns 0 and 1.
  RotateAndCopy90(canvas.dc(), CRect(4, 4, 8, 8), 4294967294u, 0);
  RotateAndCopy90(canvas.dc(), CRect(4, 4, 8, 8), 0, 4294967294u);
  EXPECT_TRUE(canvas.TakeWrites().empty());
  EXPECT_EQ(canvas.Bytes(), before);
}

TEST(PrimitivesTest, AnEnormousQuarterTurnOnlyTouchesTheSurface) {
  Canvas canvas;
  // W = H = 2^32 - 1. Every destination pixel on the surface reads a source
  // pixel far outside it, CLR_INVALID, written as white.
  RotateAndCopy90(canvas.dc(), CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), 0, 0);
  EXPECT_EQ(canvas.TakeWrites().size(), 256u);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(GetPixel(canvas.dc(), x, y), 0x00FFFFFFu) << x << "," << y;
}

TEST(PrimitivesTest, NullDeviceContextsDrawNothing) {
  KaPrimitives::DrawLine(nullptr, 0, 0, 5, 5, 0);
  KaPrimitives::DrawInvertedLine(nullptr, 0, 0, 5, 5);
  KaPrimitives::DrawRectangle(nullptr, 0, 0, 5, 5, 0);
  KaPrimitives::DrawInvertedRectangle(nullptr, 0, 0, 5, 5);
  RotateAndCopy90(nullptr, CRect(0, 0, 3, 3), 0, 0);
}

}  // namespace
