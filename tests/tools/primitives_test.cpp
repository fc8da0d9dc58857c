#include "kafx/tools/primitives.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kafx/platform/detail/gdi_diagnostics.h"
#include "kafx/tools/color_tools.h"

// Found by argument lookup (in CPoint's namespace), so failures print points
// as (x, y).
namespace kafx {
std::ostream& operator<<(std::ostream& os, const CPoint& p) { return os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace kafx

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

const KaSurface::FORMAT kDirectFormats[] = {KaSurface::RGB_565, KaSurface::RGB_555, KaSurface::RGB_16_NO_MASKS,
                                             KaSurface::RGB_24,  KaSurface::RGB_32,  KaSurface::RGB_32_NO_MASKS};

// Raw values with every bit in play, unused top bits included, which a
// copy must clear just as a read and a write of the colour would.
void FillRaw(KaSurface& s, std::uint32_t seed) {
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) {
      seed = seed * 1103515245u + 12345u;
      s.SetValue(x, y, seed ^ (seed << 13));
    }
}

struct Turn {
  int width, height;  // of the surface
  CRect source;
  unsigned x, y;
};

// Turns on fast and plain canvases alike, the copy against the reference;
// answers whether the copy wrote through SetPixelV (the pixel-by-pixel way).
bool TurnMatchesReference(const Turn& t, KaSurface::FORMAT format, const CRect* clip = nullptr) {
  Canvas fast(t.width, t.height, format), plain(t.width, t.height, format);
  FillRaw(fast.surface(), 99);
  FillRaw(plain.surface(), 99);
  SetClipRect(fast.dc(), clip);
  SetClipRect(plain.dc(), clip);
  fast.TakeWrites();
  RotateAndCopy90(fast.dc(), t.source, t.x, t.y);
  ReferenceRotate(plain.dc(), t.source, t.x, t.y);
  EXPECT_EQ(fast.Bytes(), plain.Bytes());
  return !fast.TakeWrites().empty();
}

TEST(PrimitivesTest, QuarterTurnsInsideTheClipCopyInBulkAsPixelByPixel) {
  // Square, wide and tall sources, odd sizes, sizes across several tiles,
  // and sources and blocks against every edge of the surface.
  const Turn turns[] = {
      {40, 40, CRect(0, 0, 16, 16), 24, 0},   {40, 40, CRect(0, 0, 37, 3), 0, 3},   {44, 40, CRect(0, 0, 3, 40), 40, 0},
      {64, 48, CRect(0, 0, 33, 17), 31, 15},  {64, 48, CRect(40, 0, 64, 1), 0, 0},  {64, 48, CRect(63, 47, 64, 48), 0, 0},
      {64, 48, CRect(0, 30, 40, 48), 24, 8},   {30, 50, CRect(0, 0, 29, 19), 1, 21}, {30, 50, CRect(0, 49, 1, 50), 29, 49},
  };
  for (const KaSurface::FORMAT format : kDirectFormats)
    for (const Turn& t : turns) {
      SCOPED_TRACE(testing::Message() << "format " << format << ", source " << t.source.left << ", " << t.source.top
                                      << " " << t.source.Width() << " x " << t.source.Height() << " to " << t.x
                                      << ", " << t.y);
      EXPECT_FALSE(TurnMatchesReference(t, format));
    }
}

TEST(PrimitivesTest, BulkQuarterTurnsKeepEveryValueAsItsColourWould) {
  const DWORD kEdgeValues[8] = {0xFFFFFFFF, 0xFF000000, 0x80000000, 0x00FFFFFF, 0x01000001, 0x7FFFFFFF, 0, 0xFF00FF00};
  // Every 16-bit value, and 32-bit values with the top byte and bit set.
  for (const KaSurface::FORMAT format : kDirectFormats) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    Canvas fast(512, 256, format), plain(512, 256, format);
    for (Canvas* c : {&fast, &plain}) {
      KaSurface& s = c->surface();
      FillRaw(s, 7);
      std::uint32_t seed = 5;
      for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
          seed = seed * 1664525u + 1013904223u;
          DWORD v = s.BytesPerPixel() == 2 ? DWORD(y * 256 + x) : seed;
          if (s.BytesPerPixel() > 2 && y == 0 && x < 8) v = kEdgeValues[x];
          s.SetValue(x, y, v);
        }
    }
    fast.TakeWrites();
    RotateAndCopy90(fast.dc(), CRect(0, 0, 256, 256), 256, 0);
    ReferenceRotate(plain.dc(), CRect(0, 0, 256, 256), 256, 0);
    EXPECT_TRUE(fast.TakeWrites().empty());
    EXPECT_EQ(fast.Bytes(), plain.Bytes());
  }
}

TEST(PrimitivesTest, OverlappingClippedOrPaletteQuarterTurnsStayPixelByPixel) {
  const CRect limit(2, 1, 38, 39);
  struct Case {
    Turn turn;
    const CRect* clip;
  };
  const Case cases[] = {
      {{40, 40, CRect(0, 0, 10, 6), 4, 0}, nullptr},   // the block covers source columns 8 and 9
      {{40, 40, CRect(5, 5, 12, 12), 11, 11}, nullptr},  // one pixel shared: (11, 11)
      {{40, 40, CRect(2, 2, 12, 8), 0, 0}, nullptr},   // the block crosses the source
      {{40, 40, CRect(0, 1, 10, 6), 20, 10}, &limit},  // the source starts left of the clip
      {{40, 40, CRect(3, 1, 10, 6), 33, 10}, &limit},  // the block ends right of it
      {{40, 40, CRect(3, 1, 10, 6), 20, 0}, &limit},   // and above it
      {{40, 40, CRect(3, 1, 10, 6), 20, 34}, &limit},  // and below it
  };
  for (const KaSurface::FORMAT format : kDirectFormats)
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "format " << format << ", source " << c.turn.source.left << ", "
                                      << c.turn.source.top << " to " << c.turn.x << ", " << c.turn.y);
      EXPECT_TRUE(TurnMatchesReference(c.turn, format, c.clip));
    }
  // A palette write picks the nearest entry, so even a clear copy goes
  // through the colours.
  EXPECT_TRUE(TurnMatchesReference({40, 40, CRect(0, 0, 16, 16), 24, 0}, KaSurface::PALETTE_8));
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

// A null device context is no device: the layer refuses it (GetPixel
// answers CLR_INVALID, SetPixelV FALSE), and a primitive given one draws on
// no surface (not on the only one alive, which the same calls do draw on)
// and makes no device of its own.
TEST(PrimitivesTest, NullDeviceContextsDrawNothing) {
  EXPECT_EQ(GetPixel(nullptr, 1, 1), CLR_INVALID);
  EXPECT_FALSE(SetPixelV(nullptr, 1, 1, 0x00FFFFFF));
  Canvas canvas;
  canvas.FillPattern();
  const std::vector<BYTE> before = canvas.Bytes();
  const std::size_t devices = KaGdiDiagnostics::LiveDeviceContexts();
  KaGdiDiagnostics::Reset();
  for (HDC dc : {HDC(nullptr), canvas.dc()}) {
    KaPrimitives::DrawLine(dc, 0, 0, 5, 5, 0);
    KaPrimitives::DrawInvertedLine(dc, 0, 0, 5, 5);
    KaPrimitives::DrawRectangle(dc, 0, 0, 5, 5, 0);
    KaPrimitives::DrawInvertedRectangle(dc, 0, 0, 5, 5);
    RotateAndCopy90(dc, CRect(0, 0, 3, 3), 6, 6);
    if (dc) {
      EXPECT_FALSE(canvas.TakeWrites().empty());
      EXPECT_NE(canvas.Bytes(), before);
    } else {
      EXPECT_TRUE(canvas.TakeWrites().empty());
      EXPECT_EQ(canvas.Bytes(), before);
    }
  }
  EXPECT_EQ(KaGdiDiagnostics::LiveDeviceContexts(), devices);
  EXPECT_EQ(KaGdiDiagnostics::Calls(KaGdiDiagnostics::CREATE_DC), 0u);
}

}  // namespace
