// KaRotation painted row by row with Map's arithmetic inline: the same
// source point as Map for every pixel, whichever way a row is evaluated
// (stepping by the exact sine and cosine, or the formula per pixel; eight
// pixels at a time on processors with AVX2).

#include "kafx/paint/detail/rotation_rows.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "paint/surfaces.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/rotation.h"

namespace {

using kafx::detail::RotationRows;

struct Axis {
  const char* name;
  bool centre;
  float x, y;
};

const Axis kAxes[] = {{"corner", false, 0.0f, 0.0f},
                      {"centre", true, 0.0f, 0.0f},
                      {"odd floats", false, 12.3f, -0.7f},
                      {"far away", false, 3.0e7f, -2.5e6f}};

const CRect kAreas[] = {CRect(0, 0, 64, 64),     CRect(10, 20, 110, 97), CRect(-50, -7, 33, 91),
                        CRect(0, 0, 1, 9),       CRect(3, 5, 260, 12),   CRect(100000, -3, 100077, 60),
                        CRect(INT_MIN, 0, INT_MIN + 40, 30)};

// The painter's view of a rotation: its row formula, through its offer.
KaRowFormula Formula(const KaRotation& r) {
  KaTransformOffer offer;
  r.Offer(offer);
  return offer.Rows;
}

KaRotation Make(const CRect& area, int angle, const Axis& axis) {
  KaRotation r(area, angle);
  if (axis.centre) {
    r.CenterAxis();
  } else {
    r.AxisX = axis.x;
    r.AxisY = axis.y;
  }
  return r;
}

// Row and Row32 against Map over every whole angle of a turn.
TEST(RotationRows, SameSourcesAsMap) {
  const CRect everything(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  for (const CRect& area : kAreas) {
    for (const Axis& axis : kAxes) {
      for (int angle = -360; angle <= 360; ++angle) {
        const KaRotation r = Make(area, angle, axis);
        const RotationRows rows(Formula(r), area);
        const int width = area.right - area.left;
        std::vector<CPoint> got(width);
        std::vector<bool> seen(width);
        for (int y = area.top; y < area.bottom; ++y) {
          std::fill(seen.begin(), seen.end(), false);
          rows.Row(y, area.left, area.right, everything, [&](int x, int sx, int sy) {
            got[x - area.left] = CPoint(sx, sy);
            seen[x - area.left] = true;
          });
          for (int x = area.left; x < area.right; ++x) {
            CPoint p;
            const bool mapped = r.Map(x, y, p);
            const int i = x - area.left;
            ASSERT_EQ(mapped, bool(seen[i])) << "angle " << angle << ", axis " << axis.name << ", (" << x << ", " << y
                                             << ") in " << area.left << "," << area.top;
            if (mapped) {
              ASSERT_EQ(p, got[i]) << "angle " << angle << ", axis " << axis.name << ", (" << x << ", " << y << ")";
            }
          }
        }
      }
    }
  }
}

// Row32 over every row of r's Area, on a source width words wide: the pixel
// Map names where it lies in bounds, the target's own pixel elsewhere.
void ExpectWordsAsMapNames(const KaRotation& r, const std::vector<std::uint32_t>& source, int width,
                           const CRect& bounds, const char* axis, int angle) {
  const CRect& area = r.Area;
  const RotationRows rows(Formula(r), area);
  std::vector<std::uint32_t> row(std::size_t(area.right) + 1);
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) row[x] = 0xA5A5A5A5u ^ std::uint32_t(x);
    rows.Row32(y, area.left, area.right, bounds, source.data(), width, row.data());
    for (int x = area.left; x < area.right; ++x) {
      CPoint p;
      std::uint32_t want = 0xA5A5A5A5u ^ std::uint32_t(x);
      if (r.Map(x, y, p) && bounds.PtInRect(p)) want = source[std::size_t(p.y) * width + p.x];
      ASSERT_EQ(row[x], want) << "angle " << angle << ", axis " << axis << ", (" << x << ", " << y << ")";
    }
  }
}

std::vector<std::uint32_t> Words(int width, int height) {
  std::vector<std::uint32_t> words(std::size_t(width) * height);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = std::uint32_t(i) * 2654435761u;
  return words;
}

TEST(RotationRows, WordsAsMapNames) {
  const int width = 3300, height = 90;
  const std::vector<std::uint32_t> source = Words(width, height);
  const CRect bounds(0, 0, width - 7, height - 3);  // reading stops short of the surface's edge
  const CRect areas[] = {CRect(0, 0, 200, 90), CRect(5, 3, 180, 80), CRect(0, 0, 13, 90), CRect(3001, 7, 3290, 80)};
  for (const CRect& area : areas) {
    for (const Axis& axis : kAxes) {
      for (int angle = -360; angle <= 360; angle += 3) {
        ExpectWordsAsMapNames(Make(area, angle, axis), source, width, bounds, axis.name, angle);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Rows of several batches far along a wide source, where the stepped values
// have fewer fraction bits and many groups go back to the exact evaluation.
TEST(RotationRows, WordsFarAlongAWideSource) {
  const int width = 70000, height = 48;
  const std::vector<std::uint32_t> source = Words(width, height);
  const CRect bounds(0, 0, width, height);
  const CRect areas[] = {CRect(1000, 0, 1900, 48), CRect(65000, 0, 65900, 48), CRect(68999, 5, 69998, 40)};
  const Axis axes[] = {{"centre", true, 0.0f, 0.0f}, {"odd floats", false, 12.3f, -0.7f}, {"half", false, 40.5f, 23.5f}};
  for (const CRect& area : areas) {
    for (const Axis& axis : axes) {
      for (int angle : {-3, -2, -1, 0, 1, 2, 3, 177, 180, 182}) {
        ExpectWordsAsMapNames(Make(area, angle, axis), source, width, bounds, axis.name, angle);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Through the painter, in every pixel size, clipped and unclipped.
TEST(RotationRows, PainterPaintsAsMap) {
  const KaSurface::FORMAT formats[] = {KaSurface::PALETTE_8, KaSurface::RGB_565, KaSurface::RGB_24,
                                       KaSurface::RGB_32};
  for (KaSurface::FORMAT format : formats) {
    KaSurface source, fast, reference;
    ASSERT_TRUE(paint_test::Make(source, 90, 70, format, 5));
    ASSERT_TRUE(paint_test::Make(fast, 80, 75, format, 6));
    ASSERT_TRUE(paint_test::Make(reference, 80, 75, format, 6));
    KaTransformPainter painter, perPixel(KaTransformPainter::PER_PIXEL);
    for (int angle : {0, 30, 90, 135, 180, 271, -45}) {
      KaRotation r(CRect(4, 3, 85, 72), angle);
      r.CenterAxis();
      ASSERT_TRUE(painter.Paint(r, source, fast));
      ASSERT_TRUE(perPixel.Paint(r, source, reference));
      ASSERT_TRUE(paint_test::SameImage(reference, fast)) << "format " << format << ", angle " << angle;
      ASSERT_TRUE(painter.Paint(r, source, fast, CRect(10, 10, 41, 33)));
      ASSERT_TRUE(perPixel.Paint(r, source, reference, CRect(10, 10, 41, 33)));
      ASSERT_TRUE(paint_test::SameImage(reference, fast)) << "clipped, format " << format << ", angle " << angle;
    }
  }
}

// A proven grid's block (GridBlock) against Map: exactly the pixels Map
// finds a source for within bounds, each at the block's stepped source.
void ExpectBlockAsMap(const KaRotation& r, const RotationRows& rows, const RotationRows::Grid& grid,
                      const CRect& bounds, const char* axis) {
  const CRect& area = r.Area;
  CRect block(0, 0, 0, 0);
  std::int64_t sx = 0, sy = 0;
  const bool any = rows.GridBlock(grid, area, bounds, block, sx, sy);
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      CPoint p;
      const bool mapped = r.Map(x, y, p) && bounds.PtInRect(p);
      const bool inBlock = any && block.PtInRect(CPoint(x, y));
      ASSERT_EQ(mapped, inBlock) << "block, angle " << r.Angle << ", axis " << axis << ", (" << x << ", " << y
                                 << ")";
      if (!mapped) continue;
      const std::int64_t i = x - block.left, j = y - block.top;
      const CPoint want(int(sx + i * grid.cos - j * grid.sin), int(sy + i * grid.sin + j * grid.cos));
      ASSERT_EQ(p, want) << "block, angle " << r.Angle << ", axis " << axis << ", (" << x << ", " << y << ")";
    }
  }
}

// The integer mapping, wherever it is proven, against Map at every pixel;
// and it is proven for the usual quarter and half turns about the centre.
TEST(RotationRows, IntegerGridAsMap) {
  const CRect everything(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  int proven = 0;
  for (const CRect& area : kAreas) {
    for (const Axis& axis : kAxes) {
      for (int angle = -360; angle <= 450; ++angle) {
        const KaRotation r = Make(area, angle, axis);
        const RotationRows rows(Formula(r), area);
        RotationRows::Grid grid;
        if (!rows.IntegerGrid(area, grid)) continue;
        ++proven;
        // Bounds that cut the source on every side, and none.
        const CRect cut(area.left + area.Width() / 5, area.top + area.Height() / 4, area.right - area.Width() / 6,
                        area.bottom - 1);
        for (const CRect& bounds : {everything, cut}) {
          ExpectBlockAsMap(r, rows, grid, bounds, axis.name);
          if (HasFatalFailure()) return;
        }
        for (int y = area.top; y < area.bottom; ++y) {
          int first = 0, end = 0;
          std::int64_t sx = 0, sy = 0;
          if (!rows.GridRow(grid, y, area.left, area.right, everything, first, end, sx, sy)) first = end = area.right;
          for (int x = area.left; x < area.right; ++x) {
            CPoint p;
            const bool mapped = r.Map(x, y, p);
            const bool inRun = x >= first && x < end;
            ASSERT_EQ(mapped, inRun) << "angle " << angle << ", axis " << axis.name << ", (" << x << ", " << y << ")";
            if (mapped) {
              const CPoint want(int(sx + std::int64_t(x - first) * grid.cos), int(sy + std::int64_t(x - first) * grid.sin));
              ASSERT_EQ(p, want) << "angle " << angle << ", axis " << axis.name << ", (" << x << ", " << y << ")";
            }
          }
        }
      }
    }
  }
  EXPECT_GT(proven, 0);
  for (int angle : {0, 90, 180, 270, -90, 450}) {
    for (const CRect& area : {CRect(0, 0, 256, 256), CRect(0, 0, 1920, 1080), CRect(-50, -7, 33, 90)}) {
      KaRotation r(area, angle);
      r.CenterAxis();
      RotationRows::Grid grid;
      EXPECT_TRUE(RotationRows(Formula(r), area).IntegerGrid(area, grid)) << "angle " << angle << ", width " << area.Width();
    }
  }
  // Odd by even about the centre: a quarter turn lands every source on a
  // half, where the tiny cosine decides, so nothing is proven.
  for (int angle : {90, 270}) {
    KaRotation r(CRect(-50, -7, 33, 91), angle);
    r.CenterAxis();
    RotationRows::Grid grid;
    EXPECT_FALSE(RotationRows(Formula(r), r.Area).IntegerGrid(r.Area, grid)) << "angle " << angle;
  }
}

// Near quarter turns are painted in strips of columns: wide areas (several
// strips and a partial one), odd and non-square ones, areas at negative
// coordinates or partly off the surfaces, clipped or not, must still take
// each pixel from where Map names.
TEST(RotationRows, StripsPaintAsMap) {
  const CRect areas[] = {CRect(0, 0, 211, 150), CRect(3, 5, 200, 148), CRect(-37, -21, 150, 101),
                         CRect(120, 90, 301, 233), CRect(17, 2, 30, 149)};
  const Axis axes[] = {{"corner", false, 0.0f, 0.0f},
                       {"centre", true, 0.0f, 0.0f},
                       {"odd floats", false, 12.3f, -0.7f},
                       {"half", false, 40.5f, 63.5f}};
  for (KaSurface::FORMAT format : {KaSurface::RGB_32, KaSurface::RGB_565, KaSurface::RGB_24, KaSurface::PALETTE_8}) {
    KaSurface source, fast, reference;
    ASSERT_TRUE(paint_test::Make(source, 230, 160, format, 7));
    ASSERT_TRUE(paint_test::Make(fast, 211, 150, format, 8));
    ASSERT_TRUE(paint_test::Make(reference, 211, 150, format, 8));
    KaTransformPainter painter, perPixel(KaTransformPainter::PER_PIXEL);
    for (const CRect& area : areas) {
      for (const Axis& axis : axes) {
        for (int angle : {0, 89, 90, 91, 180, 270, -90, 360, 450}) {
          KaRotation r = Make(area, angle, axis);
          for (const CRect& clip : {CRect(0, 0, 211, 150), CRect(5, 7, 190, 131), CRect(60, 1, 133, 149)}) {
            ASSERT_TRUE(painter.Paint(r, source, fast, clip));
            ASSERT_TRUE(perPixel.Paint(r, source, reference, clip));
            ASSERT_TRUE(paint_test::SameImage(reference, fast))
                << "format " << format << ", angle " << angle << ", axis " << axis.name << ", area " << area.left
                << "," << area.top << "," << area.right << "," << area.bottom << ", clip " << clip.left << ","
                << clip.top;
          }
        }
      }
    }
  }
}

// Block32 against Map over blocks of a piece (a whole piece, bands of its
// rows as threads paint them, a single row), on a target whose pitch is not
// the source's: the pixel Map names where it lies in bounds, the target's
// own pixel elsewhere, inside the block and out.
void ExpectBlockWordsAsMap(const KaRotation& r, const CRect& piece, const std::vector<std::uint32_t>& source,
                           int width, const CRect& bounds, const char* axis) {
  const int targetWidth = 331, targetHeight = 280;
  const RotationRows rows(Formula(r), piece);
  const int h = piece.Height();
  const CRect blocks[] = {piece, CRect(piece.left, piece.top, piece.right, piece.top + h / 3),
                          CRect(piece.left, piece.top + h / 3, piece.right, piece.bottom),
                          CRect(piece.left, piece.top + h / 2, piece.right, piece.top + h / 2 + 1)};
  std::vector<std::uint32_t> target(std::size_t(targetWidth) * targetHeight);
  auto kept = [](int x, int y) { return 0xA5A5A5A5u ^ std::uint32_t(x * 977 + y); };
  for (const CRect& block : blocks) {
    if (block.IsRectEmpty()) continue;
    for (int y = 0; y < targetHeight; ++y) {
      for (int x = 0; x < targetWidth; ++x) target[std::size_t(y) * targetWidth + x] = kept(x, y);
    }
    rows.Block32(block, bounds, source.data(), width, target.data(), targetWidth);
    for (int y = 0; y < targetHeight; ++y) {
      for (int x = 0; x < targetWidth; ++x) {
        CPoint p;
        std::uint32_t want = kept(x, y);
        if (block.PtInRect(CPoint(x, y)) && r.Map(x, y, p) && bounds.PtInRect(p)) {
          want = source[std::size_t(p.y) * width + p.x];
        }
        ASSERT_EQ(target[std::size_t(y) * targetWidth + x], want)
            << "angle " << r.Angle << " (cos " << r.CosAngle << ", sin " << r.SinAngle << "), axis " << axis
            << ", piece " << piece.left << "," << piece.top << "," << piece.right << "," << piece.bottom
            << ", block rows " << block.top << "-" << block.bottom << ", (" << x << ", " << y << ")";
      }
    }
  }
}

// Steep turns are painted in tiles of columns and rows: areas of several
// tiles and partial ones (widths short of a group of eight, heights short
// of a tile), odd sizes, pieces clipped out of an area, areas partly off the
// surfaces, at every angle for the centred axis and at many for others.
TEST(RotationRows, BlocksAsMapNames) {
  const int width = 300, height = 260;
  const std::vector<std::uint32_t> source = Words(width, height);
  const CRect bounds(0, 0, width - 7, height - 3);
  struct Case {
    CRect area, piece;
  };
  const Case cases[] = {{CRect(0, 0, 256, 256), CRect(0, 0, 256, 256)},
                        {CRect(3, 5, 200, 148), CRect(3, 5, 200, 148)},
                        {CRect(-37, -21, 150, 101), CRect(0, 0, 150, 101)},
                        {CRect(120, 90, 310, 263), CRect(131, 97, 290, 250)},
                        {CRect(17, 2, 30, 149), CRect(17, 2, 30, 149)},
                        {CRect(40, 60, 47, 200), CRect(40, 60, 47, 200)}};
  const Axis axes[] = {{"centre", true, 0.0f, 0.0f},
                       {"corner", false, 0.0f, 0.0f},
                       {"odd floats", false, 12.3f, -0.7f},
                       {"half", false, 40.5f, 63.5f}};
  for (const Case& c : cases) {
    for (const Axis& axis : axes) {
      for (int angle = 0; angle < 360; angle += axis.centre ? 1 : 7) {
        ExpectBlockWordsAsMap(Make(c.area, angle, axis), c.piece, source, width, bounds, axis.name);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A turn and scale whose sums land on halves over and over (cos 0.5 and
// sin 0.75 about a quarter-pixel axis): the tiles' fixed-point steps find
// many values within reach of a half and take Map's exact arithmetic there.
TEST(RotationRows, BlocksOnHalvesAsMapNames) {
  const int width = 300, height = 260;
  const std::vector<std::uint32_t> source = Words(width, height);
  const CRect bounds(0, 0, width, height);
  for (const CRect& area : {CRect(0, 0, 256, 256), CRect(5, 9, 190, 211)}) {
    for (const float cosine : {0.5f, -0.5f, 0.25f}) {
      KaRotation r(area, 0);
      r.CosAngle = cosine;
      r.SinAngle = 0.75f;
      r.AxisX = 100.25f;
      r.AxisY = 60.5f;
      const RotationRows rows(Formula(r), area);
      ASSERT_TRUE(rows.Stepping() && rows.Steep()) << "cos " << cosine;
      ExpectBlockWordsAsMap(r, area, source, width, bounds, "quarter");
      if (HasFatalFailure()) return;
    }
  }
}

// CopyBlock against a byte loop: rows back to back or apart, lengths either
// side of where the copy changes method, at odd byte offsets; nothing
// outside the rows is written.
TEST(RotationRows, CopyBlockCopiesEveryRowAndNothingElse) {
  struct Case {
    std::size_t n;
    int rows;
    std::ptrdiff_t fromPitch, toPitch;
  };
  const Case cases[] = {{1, 1, 1, 1},          {5, 3, 5, 5},          {2047, 2, 2047, 2047}, {2048, 3, 2048, 2048},
                        {2049, 2, 2100, 2051}, {4099, 3, 4099, 4105}, {300, 7, 311, 300},    {8192, 1, 8192, 8192}};
  for (const Case& c : cases) {
    for (std::size_t offset : {0u, 1u, 3u}) {
      const std::size_t fromBytes = offset + std::size_t(c.fromPitch) * c.rows + 64;
      const std::size_t toBytes = offset + std::size_t(c.toPitch) * c.rows + 64;
      std::vector<std::uint8_t> from(fromBytes), to(toBytes, 0xEE), want(toBytes, 0xEE);
      for (std::size_t i = 0; i < fromBytes; ++i) from[i] = std::uint8_t(i * 131 + 7);
      for (int y = 0; y < c.rows; ++y) {
        for (std::size_t i = 0; i < c.n; ++i) {
          want[offset + std::size_t(y) * c.toPitch + i] = from[offset + std::size_t(y) * c.fromPitch + i];
        }
      }
      kafx::detail::CopyBlock(to.data() + offset, c.toPitch, from.data() + offset, c.fromPitch, c.n, c.rows);
      EXPECT_EQ(to, want) << c.n << " bytes, " << c.rows << " rows, pitches " << c.fromPitch << " and " << c.toPitch
                          << ", offset " << offset;
    }
  }
}

// A centred axis on even sizes (255.5 for 512) lies on a half, whose lowest
// set bit is 2^-1: every whole angle but the quarter and half turns has
// exact sums and steps, and the stepped rows still name Map's sources, on
// even and odd sizes alike.
TEST(RotationRows, SteppingAtEveryAngleButQuarterAndHalfTurns) {
  const int width = 520, height = 515;
  const std::vector<std::uint32_t> source = Words(width, height);
  const CRect bounds(0, 0, width, height);
  const CRect areas[] = {CRect(0, 0, 512, 512), CRect(3, 2, 514, 511), CRect(1, 0, 256, 129)};
  for (const CRect& area : areas) {
    for (int angle = 0; angle < 360; ++angle) {
      KaRotation r(area, angle);
      r.CenterAxis();
      const bool stepping = RotationRows(Formula(r), area).Stepping();
      if (area.Width() == 512) {
        EXPECT_EQ(stepping, angle % 90 != 0 || angle == 0) << "angle " << angle;
      }
      ExpectWordsAsMapNames(r, source, width, bounds, "centre", angle);
      if (HasFatalFailure()) return;
    }
  }
}

// An Area from INT_MIN: x - left reaches past 2^31 for x >= 0. Here, at a
// quarter turn about (0, 2^31), Map finds no source for any pixel in
// (0, 0)-(64, 64) (its source row lies 2^32 further down), but x - left
// wrapped to 32 bits puts every source inside the surface.
TEST(RotationRows, AnAreaFromIntMinTakesXLessLeftWhole) {
  const int width = 512, height = 512;
  const std::vector<std::uint32_t> source = Words(width, height);
  KaRotation r(CRect(INT_MIN, 0, 512, 512), 90);
  r.AxisX = 0.0f;
  r.AxisY = 2147483648.0f;
  ASSERT_FALSE(RotationRows(Formula(r), r.Area).Stepping());
  const RotationRows rows(Formula(r), CRect(0, 0, 64, 64));
  std::vector<std::uint32_t> row(64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) row[x] = 0xA5A5A5A5u ^ std::uint32_t(x);
    rows.Row32(y, 0, 64, CRect(0, 0, width, height), source.data(), width, row.data());
    for (int x = 0; x < 64; ++x) {
      CPoint p;
      std::uint32_t want = 0xA5A5A5A5u ^ std::uint32_t(x);
      if (r.Map(x, y, p) && p.x >= 0 && p.x < width && p.y >= 0 && p.y < height) {
        want = source[std::size_t(p.y) * width + p.x];
      }
      ASSERT_EQ(row[x], want) << "(" << x << ", " << y << ")";
    }
  }
}

}  // namespace
