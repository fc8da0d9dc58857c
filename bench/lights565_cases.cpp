// Case 13: a lighting list of eight light bulbs of radius 120 in a 4 x 2
// grid over 1920 x 1080 (apart from each other), painted in place through
// the public KaLightingPainter on an RGB_565 surface and on an RGB_32 one
// of the same colours, against pixman's PIXMAN_OP_ADD of the same lights on
// an r5g6b5 image. As in case 5 the formulas differ (ADD adds and
// saturates): pixman gives the cost of the simplest additive light on
// 5-6-5. All count the pixels the lights cover.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"

#ifdef KAFX_BENCH_PIXMAN
#include <pixman.h>
#endif

namespace kafx_bench {
namespace {

constexpr int kWidth = 1920, kHeight = 1080, kBulbs = 8, kRadius = 120;
const DWORD kColors[kBulbs] = {0x00FFFFFF, 0x000080FF, 0x0080FF00, 0x00FF8000,
                               0x00C0C0C0, 0x004080FF, 0x00FF4080, 0x0080FFFF};

struct Lights565Setup {
  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  KaLightingEffectList list;
  std::int64_t litPixels = 0;
};

Lights565Setup& Setup() {
  static Lights565Setup* s = [] {
    auto* setup = new Lights565Setup;
    for (int k = 0; k < kBulbs; ++k) {
      const CPoint centre((2 * (k % 4) + 1) * kWidth / 8, (2 * (k / 4) + 1) * kHeight / 4);
      setup->bulbs.push_back(std::make_unique<KaLightBulb>(centre, kRadius, 100, kColors[k]));
      setup->list.Add(setup->bulbs.back().get());
      const CRect& a = setup->bulbs.back()->Area;
      const std::int64_t w = std::min(a.right, kWidth) - std::max(a.left, 0);
      const std::int64_t h = std::min(a.bottom, kHeight) - std::max(a.top, 0);
      if (w > 0 && h > 0) setup->litPixels += w * h;
    }
    return setup;
  }();
  return *s;
}

// A frame of every colour (the same colours in either format), so the
// lights meet dark, bright and saturated pixels.
std::unique_ptr<KaSurface> MakeFrame(KaSurface::FORMAT format) {
  auto surface = std::make_unique<KaSurface>();
  if (!surface->Allocate(kWidth, kHeight, format)) {
    std::fprintf(stderr, "cannot allocate a %dx%d surface\n", kWidth, kHeight);
    std::abort();
  }
  std::uint32_t state = 1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      surface->SetColor(x, y, state >> 8);
    }
  }
  return surface;
}

// "" when the fast painter lights a frame of format as the per-pixel path
// does, else where they first differ.
std::string CheckAgainstPerPixel(KaSurface::FORMAT format) {
  Lights565Setup& s = Setup();
  auto fast = MakeFrame(format), reference = MakeFrame(format);
  KaLightingPainter fastPainter;
  KaLightingPainter perPixel(KaLightingPainter::PER_PIXEL);
  (void)fastPainter.Paint(s.list, *fast);
  (void)perPixel.Paint(s.list, *reference);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (fast->GetValue(x, y) == reference->GetValue(x, y)) continue;
      return "first differs at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  }
  return "";
}

void RegisterPainter(const std::string& implementation, KaSurface::FORMAT format) {
  Register("13-lights-565", "1920x1080", implementation, [format](benchmark::State& state) {
    Lights565Setup& s = Setup();
    static std::string mismatch[2];
    static bool checked[2] = {};
    const int slot = format == KaSurface::RGB_565 ? 0 : 1;
    if (!checked[slot]) {
      mismatch[slot] = CheckAgainstPerPixel(format);
      checked[slot] = true;
    }
    // One painter for the run, as an application keeps it. A lit frame only
    // gets brighter; the formula's work per pixel stays the same, so the
    // frame is not restored between paints.
    KaLightingPainter painter;
    auto frame = MakeFrame(format);
    TimeUnlessMismatch(state, mismatch[slot].empty() ? "" : "lit unlike the per-pixel path: " + mismatch[slot],
                       s.litPixels, [&] { (void)painter.Paint(s.list, *frame); });
  });
}

}  // namespace

void RegisterLights565Cases() {
  RegisterPainter("kafx 565", KaSurface::RGB_565);
  RegisterPainter("kafx 32-bit", KaSurface::RGB_32);
#ifdef KAFX_BENCH_PIXMAN
  Register("13-lights-565", "1920x1080", "pixman ADD 565", [](benchmark::State& state) {
    Lights565Setup& s = Setup();
    // Each bulb's light as an r5g6b5 image (outside the disc: no light), so
    // source and destination share the format.
    std::vector<std::vector<std::uint16_t>> lights;
    std::vector<pixman_image_t*> images;
    for (const auto& bulb : s.bulbs) {
      const PIXEL_OP_BUFFER<int>& cells = *bulb->Buffer;
      // Rows padded to a multiple of 4 bytes, as pixman requires.
      const int stride = (cells.cx + 1) & ~1;
      std::vector<std::uint16_t> light(std::size_t(stride) * cells.cy);
      for (int j = 0; j < cells.cy; ++j) {
        for (int i = 0; i < cells.cx; ++i) {
          const int cell = cells.Columns[i][j];
          light[std::size_t(j) * stride + i] =
              std::uint16_t(KaSurface::WordFromColor(KaSurface::RGB_565, cell < 0 ? 0 : DWORD(cell)));
        }
      }
      lights.push_back(std::move(light));
      images.push_back(pixman_image_create_bits(PIXMAN_r5g6b5, cells.cx, cells.cy,
                                                reinterpret_cast<std::uint32_t*>(lights.back().data()), stride * 2));
    }
    auto frame = MakeFrame(KaSurface::RGB_565);
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                  reinterpret_cast<std::uint32_t*>(frame->Bits()), frame->Pitch());
    TimeUnlessMismatch(state, "", s.litPixels, [&] {
      for (std::size_t k = 0; k < images.size(); ++k) {
        const CRect& a = s.bulbs[k]->Area;
        pixman_image_composite32(PIXMAN_OP_ADD, images[k], nullptr, to, 0, 0, 0, 0, a.left, a.top, a.Width(),
                                 a.Height());
      }
    });
    for (pixman_image_t* image : images) pixman_image_unref(image);
    pixman_image_unref(to);
  });
#endif
  RegisterMemcpy("13-lights-565", "1920x1080", std::size_t(Setup().litPixels) * 2, Setup().litPixels);
  Note("case 13: both kafx images checked bit for bit against the painter's per-pixel path; pixman ADD (r5g6b5 "
       "lights onto r5g6b5) is a different formula (no output check); memcpy copies the lit pixels' 5-6-5 bytes");
}

}  // namespace kafx_bench
