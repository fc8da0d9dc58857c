#include "scene.h"

#include <algorithm>
#include <cmath>

namespace {

// Red sits in the low byte. Nothing is masked, so each argument must already be 0 to 255 or it
// spills into the next channel; computed values go through Clamp255 first.
constexpr DWORD Rgb(int r, int g, int b) { return DWORD(r) | DWORD(g) << 8 | DWORD(b) << 16; }
int Red(DWORD c) { return int(c & 0xFF); }
int Green(DWORD c) { return int((c >> 8) & 0xFF); }
int Blue(DWORD c) { return int((c >> 16) & 0xFF); }

// Adding 0.5 before the cut rounds to the nearest integer: 127.5 gives 128, while 255 still gives
// 255.
int Clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5); }

// a where t is 0, b where t is 1.
DWORD Mix(DWORD a, DWORD b, double t) {
  // Outside 0 to 1 the ends are returned as they are, never extrapolated. Sky counts on this: its
  // t passes 1 below row 300, and the low colour then holds down to the shore.
  if (t <= 0) return a;
  if (t >= 1) return b;
  return Rgb(Clamp255(Red(a) + (Red(b) - Red(a)) * t), Clamp255(Green(a) + (Green(b) - Green(a)) * t),
             Clamp255(Blue(a) + (Blue(b) - Blue(a)) * t));
}

// A factor above 1 brightens, each channel stopping at 255 on its own.
DWORD Scale(DWORD c, double f) { return Rgb(Clamp255(Red(c) * f), Clamp255(Green(c) * f), Clamp255(Blue(c) * f)); }

// A fixed pseudo-random byte per pixel: texture that is the same on every run.
int Hash(int x, int y) {
  // The arithmetic is unsigned because the products are meant to wrap, which would be undefined
  // for int.
  unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return int((h ^ (h >> 16)) & 0xFF);
}

double Smooth(double edge0, double edge1, double v) {
  // edge0 may be the larger one, which turns the ramp round: Smooth(20, -20, v) is 0 at v = 20 and
  // 1 at v = -20. Equal edges would divide by zero.
  double t = (v - edge0) / (edge1 - edge0);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}

void Put(KaSurface& s, int x, int y, DWORD c) { s.SetColor(x, y, c); }
void Blend(KaSurface& s, int x, int y, DWORD c, double t) {
  // The old colour is read before the new one is written, so the point has to be inside the
  // surface first.
  if (s.Contains(x, y)) s.SetColor(x, y, Mix(s.GetColor(x, y), c, t));
}

// right and bottom are excluded, as in a CRect, so a range with right <= left paints nothing.
void Fill(KaSurface& s, int left, int top, int right, int bottom, DWORD c) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) Put(s, x, y, c);
  }
}

// The skyline of the far hills and of the near hill, as the y of the ground
// at x.
double FarRidge(double x) { return 236 + 16 * std::sin(x / 53.0) + 9 * std::sin(x / 21.0 + 1.3); }
// y grows downwards, so subtracting the bell curve raises the hill. At x = 150 it gives 318 - 58 -
// 6, about row 254.
double NearRidge(double x) {
  return 318 - 58 * std::exp(-((x - 150) / 150.0) * ((x - 150) / 150.0)) + 6 * std::sin(x / 31.0);
}

// The first row of water: sky and hills stop just above it and the lake starts on it.
constexpr int kShore = 360;

void Sky(KaSurface& s) {
  const DWORD top = Rgb(28, 64, 148);
  const DWORD low = Rgb(246, 198, 150);
  const double sunX = 492, sunY = 108;
  for (int y = 0; y < kShore; ++y) {
    for (int x = 0; x < kSceneWidth; ++x) {
      DWORD c = Mix(top, low, std::pow(y / 300.0, 1.6));
      const double d = std::hypot(x - sunX, y - sunY);
      // The glow weakens with distance from the sun, from 0.55 at its centre to about 0.2 at 70
      // pixels.
      c = Mix(c, Rgb(255, 236, 180), 0.55 * std::exp(-d / 70.0));
      if (d < 34) c = Mix(Rgb(255, 250, 222), Rgb(255, 214, 120), Smooth(20, 34, d));
      Put(s, x, y, c);
    }
  }
  // Clouds: clusters of soft discs, lit from the sun's side.
  struct Puff {
    double x, y, r;
  };
  const Puff puffs[] = {{90, 80, 26},  {120, 70, 32},  {156, 80, 24},  {110, 92, 22},  {300, 52, 20},
                        {326, 44, 26}, {354, 54, 18},  {580, 190, 16}, {604, 182, 22}, {630, 192, 16},
                        {228, 150, 14}, {248, 146, 18}, {270, 152, 13}};
  // The lowest puff ends near row 192 + 16 / 1.4 = 203, so 230 rows hold them all; a puff placed
  // lower would be cut off.
  for (int y = 0; y < 230; ++y) {
    for (int x = 0; x < kSceneWidth; ++x) {
      double cover = 0;
      for (const Puff& p : puffs) {
        const double d = std::hypot(x - p.x, (y - p.y) * 1.4);
        // The largest cover wins instead of the sum, so overlapping puffs merge into one cloud
        // without bright seams. A puff is solid out to 0.6 of its radius and gone at the full
        // radius; the 1.4 above flattens it.
        cover = std::fmax(cover, 1 - Smooth(p.r * 0.6, p.r, d));
      }
      if (cover > 0) {
        // Full brightness down to row 50, falling to 0.82 at row 90 and staying there, so the
        // lower clouds are evenly shaded.
        const double shade = 0.82 + 0.18 * Smooth(20, -20, y - 70.0);
        Blend(s, x, y, Scale(Rgb(255, 250, 246), shade), cover * 0.92);
      }
    }
  }
  // Birds: small dark wings.
  const CPoint birds[] = {CPoint(380, 120), CPoint(404, 134), CPoint(366, 140), CPoint(214, 70)};
  for (const CPoint& b : birds) {
    for (int k = 0; k <= 5; ++k) {
      // For k from 0 to 5 the wing rises 0, 0, 1, 2, 1, 1 pixels; the next line mirrors it to the
      // right.
      Put(s, b.x - k, b.y - (k < 3 ? k : 5 - k) / 2 - k / 3, Rgb(40, 36, 48));
      Put(s, b.x + k, b.y - (k < 3 ? k : 5 - k) / 2 - k / 3, Rgb(40, 36, 48));
    }
  }
}

void Hills(KaSurface& s) {
  for (int x = 0; x < kSceneWidth; ++x) {
    const double far = FarRidge(x);
    const double near = NearRidge(x);
    for (int y = int(far); y < kShore; ++y) {
      if (y < near) {
        // Hazy blue-green, lighter towards the sky.
        DWORD c = Mix(Rgb(96, 128, 132), Rgb(150, 170, 168), Smooth(far + 30, far, y));
        // Dividing the coordinates makes 3 x 2 patches share one hash, with factors from 0.94 to
        // about 1.03.
        c = Scale(c, 0.94 + (Hash(x / 3, y / 2) & 15) / 160.0);
        Put(s, x, y, c);
        continue;
      }
      // Grass: blades as short vertical streaks, darker further down.
      const int blade = Hash(x, y / 4) & 63;
      DWORD c = Mix(Rgb(104, 168, 60), Rgb(40, 104, 36), Smooth(near, kShore, y));
      c = Scale(c, 0.8 + blade / 160.0);
      // Five bits of the hash are zero for about one pixel in 32.
      if ((Hash(x, y) & 31) == 0) c = Rgb(236, 220, 90);  // a few flowers
      Put(s, x, y, c);
    }
  }
  // The shore: a strip of sand.
  for (int y = kShore - 5; y < kShore; ++y) {
    for (int x = 0; x < kSceneWidth; ++x) Put(s, x, y, Scale(Rgb(214, 190, 140), 0.85 + (Hash(x, y) & 31) / 200.0));
  }
}

void Windmill(KaSurface& s) {
  // cx and top are the point where the sails turn: SceneLayout's hub uses the same 150 and 226.
  const int cx = 150, top = 226, base = 304;
  for (int y = top; y < base; ++y) {
    // The tower widens from 11 pixels either side at the top to almost 22 at the base, so the
    // division by 2 * half below is never by zero.
    const double half = 11 + (y - top) * 11.0 / (base - top);
    for (int x = int(cx - half); x <= int(cx + half); ++x) {
      // Stone courses every 5 rows, joints staggered from course to course.
      const int course = (y - top) / 5;
      const bool joint = (y - top) % 5 == 0 || (x + course * 4) % 9 == 0;
      DWORD c = joint ? Rgb(150, 140, 128) : Scale(Rgb(226, 214, 196), 0.9 + (Hash(x, y) & 15) / 120.0);
      c = Scale(c, 0.75 + 0.25 * (x - (cx - half)) / (2 * half));  // lit from the right
      Put(s, x, y, c);
    }
  }
  Fill(s, cx - 5, base - 16, cx + 5, base, Rgb(80, 48, 32));  // the door
  Fill(s, cx - 3, top + 20, cx + 3, top + 28, Rgb(40, 36, 44));  // a window
  for (int y = top - 14; y < top + 2; ++y) {  // the cap
    // Half the width equals the row number within the cap, 0 at the tip and 15 in the last row.
    // The last two rows cover the top of the wall.
    const int half = 16 * (y - (top - 14)) / 16;
    for (int x = cx - half; x <= cx + half; ++x) Put(s, x, y, Scale(Rgb(150, 48, 40), 0.8 + (x - cx + half) / 80.0));
  }
}

// A house: brick walls, a tiled roof, two windows and a door.
void House(KaSurface& s, int left, int width, int ground, int wall, DWORD brick) {
  const int top = ground - wall;
  for (int y = top; y < ground; ++y) {
    for (int x = left; x < left + width; ++x) {
      const int row = (y - top) / 4;
      // Each course is 4 rows, the last one mortar; bricks repeat every 10 pixels and every other
      // course is shifted by half a brick.
      const bool mortar = (y - top) % 4 == 3 || (x - left + (row % 2) * 5) % 10 == 9;
      Put(s, x, y, mortar ? Rgb(200, 190, 176) : Scale(brick, 0.88 + (Hash(x, y) & 15) / 100.0));
    }
  }
  // The eaves reach 6 pixels past the walls. For width 60, roof is 36 and the roof 24 rows high;
  // its last row has half = 23 * 3 / 2 = 34, plus 2 makes 36 either side of the middle.
  const int roof = width / 2 + 6;
  for (int y = top - roof * 2 / 3; y < top; ++y) {
    const int half = (y - (top - roof * 2 / 3)) * 3 / 2;
    for (int x = left + width / 2 - half - 2; x <= left + width / 2 + half + 2; ++x) {
      // y - top is negative here, and so may the remainders be; comparing only with 0 works for
      // either sign.
      const bool edge = (y - top) % 5 == 0 || (x + ((y - top) / 5 % 2) * 3) % 6 == 0;
      Put(s, x, y, edge ? Rgb(84, 40, 36) : Scale(Rgb(170, 70, 54), 0.9 + (Hash(x, y) & 15) / 120.0));
    }
  }
  for (int k = 0; k < 2; ++k) {
    // The second window starts at left + width - 16 and is 10 wide, which leaves the same 6 pixels
    // to the wall's edge as the first.
    const int wx = left + 6 + k * (width - 22);
    Fill(s, wx, top + 6, wx + 10, top + 16, Rgb(236, 230, 216));
    Fill(s, wx + 1, top + 7, wx + 9, top + 15, Rgb(64, 76, 96));
    Fill(s, wx + 5, top + 7, wx + 5 + 1, top + 15, Rgb(236, 230, 216));
    Fill(s, wx + 1, top + 11, wx + 9, top + 12, Rgb(236, 230, 216));
  }
  Fill(s, left + width / 2 - 4, ground - 14, left + width / 2 + 4, ground, Rgb(92, 60, 40));
}

void Tree(KaSurface& s, int cx, int cy, int r) {
  // The trunk goes first, so that the crown covers its upper part.
  Fill(s, cx - 3, cy, cx + 3, cy + r + 12, Rgb(92, 64, 40));
  for (int y = cy - r; y <= cy + r; ++y) {
    for (int x = cx - r; x <= cx + r; ++x) {
      const double d = std::hypot(x - cx, (y - cy) * 1.1);
      // The hash takes 0 to 3 pixels off the radius, which frays the crown's outline.
      if (d > r - (Hash(x, y) & 3)) continue;
      // Leaves: clusters of light and dark from the hash, lit from the top right.
      const double light = 0.65 + 0.35 * ((x - cx) - (y - cy)) / (2.0 * r) + ((Hash(x / 2, y / 2) & 31) - 16) / 90.0;
      Put(s, x, y, Scale(Rgb(56, 132, 48), light));
    }
  }
}

void Fence(KaSurface& s) {
  for (int x = 0; x < 320; ++x) {
    const int y0 = 338;
    // Three columns of every seven are a picket, the middle one two pixels taller, which makes its
    // point.
    if (x % 7 < 3) {
      for (int y = y0 - (x % 7 == 1 ? 2 : 0); y < kShore - 4; ++y) Put(s, x, y, Scale(Rgb(236, 232, 222), 0.9 + (x % 7) * 0.05));
    }
    Put(s, x, y0 + 5, Rgb(150, 130, 110));
    Put(s, x, y0 + 13, Rgb(150, 130, 110));
  }
}

// The lake mirrors everything above the shore, darker and bluer, with
// ripples as short light dashes and the sun's glitter under it.
void Lake(KaSurface& s) {
  for (int y = kShore; y < kSceneHeight; ++y) {
    // Row 360 mirrors row 359, and row 479 mirrors row 240. The source is always above the shore,
    // so the water being painted never feeds back into itself.
    const int mirrored = 2 * kShore - 1 - y;
    const double depth = (y - kShore) / double(kSceneHeight - kShore);
    for (int x = 0; x < kSceneWidth; ++x) {
      const DWORD above = s.GetColor(x, mirrored < 0 ? 0 : mirrored);
      DWORD c = Mix(Scale(above, 0.8), Rgb(24, 56, 96), 0.35 + 0.4 * depth);
      // The hash shifts each row's dashes differently, so they don't line up in columns.
      const int dash = (x + Hash(0, y) * 3) % 41;
      if (y % 3 == 0 && dash < 7) c = Mix(c, Rgb(220, 232, 240), 0.35 - 0.2 * depth);
      // The glitter widens from 12 pixels either side at the shore to almost 52 at the bottom. 492
      // is Sky's sunX and must follow it.
      const double glitter = std::fabs(x - 492.0) / (12 + 40 * depth);
      if (glitter < 1 && (Hash(x / 3, y) & 3) == 0) c = Mix(c, Rgb(255, 236, 176), 0.8 * (1 - glitter));
      Put(s, x, y, c);
    }
  }
}

// Lower-case letters k, a, f, x in 5 x 7 cells, one row of bits each.
const unsigned char kGlyphs[4][7] = {
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // k
    {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F},  // a
    {0x06, 0x08, 0x1E, 0x08, 0x08, 0x08, 0x08},  // f
    {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11},  // x
};

}  // namespace

SceneLayout::SceneLayout(const KaSurface& p) {
  const int w = p.Width(), h = p.Height();
  // Multiplying before dividing keeps the integer fractions exact until the last step. At 640 x
  // 480 the lake starts at row 360 and the card is (345, 160) to (495, 260).
  lake = CRect(0, h * kShore / kSceneHeight, w, h);
  hub = CPoint(w * 150 / kSceneWidth, h * 226 / kSceneHeight);
  // 120 for the landscape. A picture whose shorter side is under 64 gives less than 16, which
  // MakeSails refuses.
  sailsSide = (w < h ? w : h) / 4;
  window = CPoint(w * 400 / kSceneWidth, h * 318 / kSceneHeight);
  const int cw = w * 150 / kSceneWidth, ch = h * 100 / kSceneHeight;
  card = CRect(w * 420 / kSceneWidth - cw / 2, h * 160 / kSceneHeight, w * 420 / kSceneWidth + cw / 2,
               h * 160 / kSceneHeight + ch);
}

bool MakeLandscape(KaSurface& s) {
  if (!s.Allocate(kSceneWidth, kSceneHeight, KaSurface::RGB_32)) return false;
  Sky(s);
  Hills(s);
  Windmill(s);
  Tree(s, 300, 300, 22);
  House(s, 370, 60, 346, 30, Rgb(176, 92, 64));
  House(s, 444, 76, 350, 36, Rgb(196, 150, 96));
  Tree(s, 560, 306, 26);
  Tree(s, 610, 316, 20);
  Fence(s);
  Lake(s);
  return true;
}

bool MakeSails(KaSurface& s, int side) {
  // A side that is too small fails before Allocate, so the surface stays as it was.
  if (side < 16 || !s.Allocate(side, side, KaSurface::RGB_32)) return false;
  // The centre is measured between pixel centres, 59.5 for side 120, so the four blades come out
  // as exact quarter turns of each other.
  const double c = (side - 1) / 2.0;
  const double length = side / 2.0 - 1;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      DWORD color = kKey;
      const double dx = x - c, dy = y - c;
      for (int blade = 0; blade < 4; ++blade) {
        // Along and across the blade, which points up, right, down or left.
        const double along = blade == 0 ? -dy : blade == 1 ? dx : blade == 2 ? dy : -dx;
        const double across = blade == 0 ? dx : blade == 1 ? dy : blade == 2 ? -dx : -dy;
        if (along < 0 || along > length) continue;
        if (std::fabs(across) <= 1.5) color = Rgb(96, 64, 44);  // the spar
        // The lattice on one side of the spar: a frame with cross-bars.
        const double width = side * 0.13;
        // across is signed, so the lattice lies on one side only, the same side for each blade as
        // seen from the hub. For side 120 it is up to 15.6 pixels wide.
        if (along > length * 0.22 && across > 1.5 && across < width) {
          const bool bar = std::fmod(along, 7.0) < 1.5 || across > width - 1.5 || along > length - 1.5;
          color = bar ? Rgb(110, 76, 52) : Rgb(238, 228, 206);
        }
      }
      // Tested after the blades, so the hub covers the place where the spars meet.
      if (std::hypot(dx, dy) < side * 0.05) color = Rgb(60, 44, 36);  // the hub
      s.SetColor(x, y, color);
    }
  }
  return true;
}

bool MakeBall(KaSurface& s, int side, DWORD color) {
  if (side < 4 || !s.Allocate(side, side, KaSurface::RGB_32)) return false;
  const double r = side / 2.0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Pixel centres are mapped to -1 to 1 across the ball, so dd is the squared distance from
      // the middle in radii.
      const double dx = (x + 0.5 - r) / r, dy = (y + 0.5 - r) / r;
      const double dd = dx * dx + dy * dy;
      if (dd > 1) {
        s.SetColor(x, y, kKey);
        continue;
      }
      const double dz = std::sqrt(1 - dd);
      // (dx, dy, dz) is the unit normal of the sphere, and its product with (-1, -1, 1) / sqrt(3)
      // lights the ball from the upper left, towards the viewer. fmax cuts off the side turned
      // away.
      const double lambert = std::fmax(0, (-dx - dy + dz) / std::sqrt(3.0));
      DWORD c = Scale(color, 0.3 + 0.75 * lambert);
      // The high power keeps the white highlight small: a lambert of 0.9 mixes in only about 0.28
      // of white.
      c = Mix(c, Rgb(255, 255, 255), std::pow(lambert, 12));
      if (dd > 0.85) c = Scale(c, 0.7);  // a dark rim so it reads on any ground
      s.SetColor(x, y, c);
    }
  }
  return true;
}

bool MakeSign(KaSurface& s, int width, int height) {
  if (width < 40 || height < 24 || !s.Allocate(width, height, KaSurface::RGB_32)) return false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The distance to the nearest side, 0 on the outermost pixels; the frame, border and
      // chequers are all rings of this one number.
      const int edge = std::min(std::min(x, width - 1 - x), std::min(y, height - 1 - y));
      DWORD c;
      if (edge < 6) {
        c = Scale(Rgb(128, 82, 46), 0.8 + ((x * 3 + y) % 11) / 40.0);  // wooden frame
      } else if (edge == 9) {
        c = Rgb(40, 96, 160);  // painted border
      } else {
        c = ((x / 4 + y / 4) % 2 == 0 && edge < 12) ? Rgb(232, 200, 80) : Rgb(246, 238, 220);
      }
      s.SetColor(x, y, c);
    }
  }
  // The largest whole scale that leaves 14 pixels on each side, but at least 1. A 150 x 100 sign
  // gives min(122 / 24, 72 / 7) = 5, so the text is 115 wide and starts at 17.
  const int unit = std::max(1, std::min((width - 28) / 24, (height - 28) / 7));
  const int textWidth = (4 * 6 - 1) * unit;
  const int left = (width - textWidth) / 2;
  const int top = (height - 7 * unit) / 2;
  for (int g = 0; g < 4; ++g) {
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 5; ++col) {
        // Bit 4 is the leftmost column of the cell.
        if (!(kGlyphs[g][row] >> (4 - col) & 1)) continue;
        Fill(s, left + (g * 6 + col) * unit, top + row * unit, left + (g * 6 + col + 1) * unit, top + (row + 1) * unit,
             Rgb(176, 32, 40));
      }
    }
  }
  return true;
}

bool MakeGlass(KaSurface& s, int width, int height) {
  if (width < 24 || height < 24 || !s.Allocate(width, height, KaSurface::RGB_32)) return false;
  const DWORD panes[4] = {Rgb(196, 32, 48), Rgb(240, 176, 40), Rgb(40, 160, 72), Rgb(40, 88, 200)};
  const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0, round = 10;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Distance inwards from the rounded outline, in pixels.
      const double ex = std::fabs(x - cx) - (width / 2.0 - round), ey = std::fabs(y - cy) - (height / 2.0 - round);
      const double inside = round - std::hypot(std::fmax(ex, 0), std::fmax(ey, 0)) - std::fmin(std::fmax(ex, ey), 0);
      const bool lead = inside < 5 || std::fabs(x - cx) < 2 || std::fabs(y - cy) < 2;
      const DWORD color = lead ? Rgb(52, 52, 60) : Mix(panes[(x > cx) + 2 * (y > cy)], Rgb(255, 255, 255),
                                                         0.3 * std::exp(-std::hypot(x - cx * 0.6, y - cy * 0.6) / 20));
      double alpha = lead ? 255 : 150;
      if (inside < 2) alpha *= std::fmax(0, inside / 2);
      s.SetValue(x, y, DWORD(alpha + 0.5) << 24 | (s.FromColor(color) & 0x00FFFFFF));
    }
  }
  return true;
}

bool MakeStar(KaSurface& s, int side) {
  if (side < 16 || !s.Allocate(side, side, KaSurface::RGB_32)) return false;
  const double c = (side - 1) / 2.0, outer = side / 2.0 - 1, inner = outer * 0.42;
  const double pi = 3.14159265358979323846;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double dx = x - c, dy = y - c, r = std::hypot(dx, dy);
      // The star's edge at this direction: between a point (outer) and the
      // notch beside it (inner), straight lines in between.
      const double sector = 2 * pi / 5;
      double a = std::fmod(std::atan2(dx, -dy) + 2 * pi, sector) / sector;  // 0 at a point, 0.5 at a notch
      a = a > 0.5 ? 1 - a : a;
      const double p0x = 0, p0y = outer;
      const double p1x = inner * std::sin(pi / 5), p1y = inner * std::cos(pi / 5);
      const double t = std::tan(a * sector);
      // Where the ray at angle a * sector meets the line from the point to the notch.
      const double edge = (p0x * p1y - p0y * p1x) / ((p1y - p0y) * t - (p1x - p0x)) * std::sqrt(1 + t * t);
      DWORD color = kKey;
      if (r <= std::fabs(edge)) color = r > std::fabs(edge) - 2.5 ? Rgb(150, 96, 20) : Mix(Rgb(255, 214, 64), Rgb(255, 250, 210), std::fmax(0, 1 - r / outer) * 0.6);
      s.SetColor(x, y, color);
    }
  }
  return true;
}

void Dim(KaSurface& picture, int percent) {
  for (int y = 0; y < picture.Height(); ++y) {
    // Works in place, so calls add up: 50 percent twice leaves about a quarter.
    for (int x = 0; x < picture.Width(); ++x) picture.SetColor(x, y, Scale(picture.GetColor(x, y), percent / 100.0));
  }
}
