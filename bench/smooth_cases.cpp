// Case 15: smooth (bilinear) painting. Each transform of case 1 and the 30
// degree rotation of case 2, painted with KaTransformPainter::SMOOTH, against
// cv::remap INTER_LINEAR (the effect's unrounded points as fixed-point maps
// made once with cv::convertMaps, BORDER_TRANSPARENT, one thread), and for
// the rotation pixman's bilinear affine transform and SDL2_gfx's smoothed
// rotozoomSurface.
//
// Bilinear rules differ in their rounding (OpenCV weighs in 1/32 pixel,
// pixman in 1/128, SDL2_gfx steps its own fixed-point centre), so outputs
// are compared channel by channel on the pixels both painted, over a smooth
// picture with fine detail: at least kMinShare of them within kTolerance
// levels of kafx's in every channel.
//
// And case 9's overlapping list of bubbles painted smooth, against the same
// bubbles painted smooth one by one (15-smooth-list; no peer).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/rotation.h"
#include "kafx/transforms/transform_list.h"
#include "kafx/transforms/water.h"
#include "kafx/transforms/z_rotation.h"

#ifdef KAFX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef KAFX_BENCH_PIXMAN
#include "pixman_rotation.h"
#endif
#ifdef KAFX_BENCH_SDL2_GFX
#include <SDL2/SDL.h>
#include <SDL2/SDL2_rotozoom.h>
#endif

namespace kafx_bench {
namespace {

// Registers, for each effect and area size, timing runs of the smooth painter and of the peer
// libraries built in. The runs of one effect and size share a setup made on first use, which holds
// the picture, the effect and kafx's painted result. A peer's first run paints once, is compared
// channel by channel with a picture painted by kafx, and stores a verdict that later runs reuse;
// an empty verdict lets it be timed. The effect and kafx's result must therefore read the same to
// every peer, whichever run comes first.
constexpr int kTolerance = 6;
// Of 10000 compared pixels 9900 must lie within kTolerance; the other 100 may differ by any
// amount.
constexpr double kMinShare = 0.99;

// A picture a bilinear filter has work on: smooth gradients, a fine grid
// and circles. No channel is 0, so a painted pixel is never taken for an
// untouched (cleared) one.
void FillPicture(KaSurface& s) {
  for (int y = 0; y < s.Height(); ++y) {
    std::uint32_t* row = Pixels32(s, y);
    for (int x = 0; x < s.Width(); ++x) {
      const double r = 128 + 90 * std::sin(x * 0.05) * std::cos(y * 0.031);
      // Cells of 3 x 3 pixels alternate between 220 and 40, so sharp edges recur every 3 pixels
      // and a wrong blending weight shows as a large difference.
      const double g = ((x / 3 + y / 3) % 2) ? 220 : 40;
      const double d = std::hypot(x - s.Width() / 2.0, y - s.Height() / 2.0);
      const double b = 128 + 100 * std::sin(d * 0.4);
      // The three waves stay within 28 to 228, so the clamp changes nothing now; its lower bound
      // of 1 keeps the no-zero rule if an amplitude is raised.
      auto c = [](double v) { return std::uint32_t(std::clamp(v, 1.0, 255.0)); };
      row[x] = c(r) << 16 | c(g) << 8 | c(b);
    }
  }
}

struct Agreement15 {
  std::int64_t compared = 0, within = 0;
  int worst = 0;
  // With nothing compared the share is 0, not 1, so a peer that painted no common pixel fails in
  // Judge.
  double Share() const { return compared ? double(within) / double(compared) : 0.0; }
  std::string Describe() const {
    char text[160];
    std::snprintf(text, sizeof text, "%.2f%% of %lld pixels within %d levels, largest difference %d",
                  100.0 * Share(), static_cast<long long>(compared), kTolerance, worst);
    return text;
  }
};

// Pitches count 32-bit pixels, not bytes, hence the callers' division by 4. The top byte is masked
// off, since the peers need not agree on what they leave there.
Agreement15 CompareChannels(const std::uint32_t* a, std::ptrdiff_t pitchA, const std::uint32_t* b,
                            std::ptrdiff_t pitchB, int width, int height) {
  Agreement15 result;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t va = a[y * pitchA + x] & 0xFFFFFF, vb = b[y * pitchB + x] & 0xFFFFFF;
      if (va == 0 || vb == 0) continue;  // one of them did not paint it
      int d = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        // A pixel counts by its worst channel: 0x805040 against 0x845047 differs by 4, 0 and 7, so
        // d is 7 and the pixel falls outside a tolerance of 6.
        d = std::max(d, std::abs(int((va >> shift) & 0xFF) - int((vb >> shift) & 0xFF)));
      }
      ++result.compared;
      result.within += d <= kTolerance;
      result.worst = std::max(result.worst, d);
    }
  }
  return result;
}

// Answers an empty string for agreement and the reason otherwise. The figures are noted in both
// cases, so a pass by a narrow margin can be seen too.
std::string Judge(const Agreement15& a, const std::string& kase, const char* peer, const AreaSize& size) {
  Note("case 15: " + kase + " " + peer + " against kafx smooth at " + size.Name() + ": " + a.Describe());
  if (a.Share() >= kMinShare) return "";
  return std::string(peer) + " does not blend as kafx does: " + a.Describe();
}

// State shared by the runs of one effect and size. kafxTarget is the reference for remap and
// pixman and has to keep the picture of the unchanged effect; peerTarget is overwritten by both,
// so each clears it before its own comparison. The index into checked and mismatch is fixed per
// peer.
struct SmoothSetup {
  std::unique_ptr<KaTransform> effect;
  std::unique_ptr<KaSurface> source, kafxTarget, peerTarget;
  KaTransformPainter painter;
  bool checked[3] = {};
  std::string mismatch[3];  // cv::remap, pixman, SDL2_gfx
#ifdef KAFX_BENCH_OPENCV
  cv::Mat map1, map2;
#endif
};

using Factory = std::function<std::unique_ptr<KaTransform>(const CRect&)>;

struct Effect {
  const char* name;
  Factory make;
};

// Shared by the rotation effect, the turning run's start and rotozoomSurface, which must all use
// one angle for their pictures to be comparable.
constexpr int kAngle = 30;

const std::vector<Effect>& Effects() {
  // Static because the registered runs keep a reference to an element and use it after
  // RegisterSmoothCases has returned.
  static const std::vector<Effect> effects = {
      {"15-smooth-bubble", [](const CRect& r) { return std::make_unique<KaBubble>(r, 0.5f); }},
      {"15-smooth-zrotation", [](const CRect& r) { return std::make_unique<KaZRotation>(r, 30); }},
      {"15-smooth-bend",
       [](const CRect& r) { return std::make_unique<KaRightAngleBendX>(r, KaRightAngleBend::TOP_LEFT); }},
      {"15-smooth-water", [](const CRect& r) { return std::make_unique<KaWater>(r, 40); }},
      {"15-smooth-droplet",
       [](const CRect& r) {
         auto droplet = std::make_unique<KaDroplet>(r);
         // The phase is stepped only here, so the remap tables built later describe the same
         // droplet that kafx painted.
         for (int i = 0; i < 4; ++i) droplet->IncrementPhase();
         return droplet;
       }},
      {"15-smooth-rotation30",
       [](const CRect& r) {
         auto rotation = std::make_unique<KaRotation>(r, kAngle);
         rotation->CenterAxis();
         return rotation;
       }},
  };
  return effects;
}

std::shared_ptr<SmoothSetup> MakeSetup(const Effect& effect, const AreaSize& size) {
  auto s = std::make_shared<SmoothSetup>();
  s->effect = effect.make(CRect(0, 0, size.width, size.height));
  s->source = MakeSurface(size.width, size.height);
  s->kafxTarget = MakeSurface(size.width, size.height);
  s->peerTarget = MakeSurface(size.width, size.height);
  FillPicture(*s->source);
  s->painter.Sampling = KaTransformPainter::SMOOTH;
  Clear(*s->kafxTarget);
  (void)s->painter.Paint(*s->effect, *s->source, *s->kafxTarget);
  return s;
}

// Case 9's list of 100 overlapping bubbles over 1280 x 720, painted smooth.
constexpr int kListMembers = 100;

struct SmoothList {
  std::vector<std::unique_ptr<KaBubble>> bubbles;
  KaTransformList list;
  std::unique_ptr<KaSurface> source, listTarget, oneTarget;
  KaTransformPainter listPainter, onePainter;
  std::string mismatch;  // the list's paint unlike the per-pixel path

  SmoothList() {
    for (const CPoint& corner : ListScatter(kListMembers)) {
      bubbles.push_back(std::make_unique<KaBubble>(CRect(corner, CSize(kListSide, kListSide)), 0.5f));
      list.Add(bubbles.back().get());
    }
    source = MakeSurface(kListWidth, kListHeight);
    listTarget = MakeSurface(kListWidth, kListHeight);
    oneTarget = MakeSurface(kListWidth, kListHeight);
    FillPicture(*source);
    listPainter.Sampling = onePainter.Sampling = KaTransformPainter::SMOOTH;
    // Twice each, so that the second paint comes from whatever the first
    // kept, bit for bit against the per-pixel path.
    auto fast = MakeSurface(kListWidth, kListHeight), reference = MakeSurface(kListWidth, kListHeight);
    KaTransformPainter fastPainter, perPixel(KaTransformPainter::PER_PIXEL);
    fastPainter.Sampling = perPixel.Sampling = KaTransformPainter::SMOOTH;
    for (int paint = 0; paint < 2 && mismatch.empty(); ++paint) {
      (void)fastPainter.Paint(list, *source, *fast);
      (void)perPixel.Paint(list, *source, *reference);
      const std::string differs = CompareExact(Pixels32(*reference), reference->Pitch() / 4, Pixels32(*fast),
                                               fast->Pitch() / 4, kListWidth, kListHeight);
      if (!differs.empty()) mismatch = "painted unlike the per-pixel path: " + differs;
    }
  }
};

void RegisterSmoothList() {
  auto holder = std::make_shared<std::unique_ptr<SmoothList>>();
  auto get = [holder]() -> SmoothList& {
    if (!*holder) *holder = std::make_unique<SmoothList>();
    return **holder;
  };
  const std::string size = "N=" + std::to_string(kListMembers);
  const std::int64_t pixels = std::int64_t(kListMembers) * kListSide * kListSide;
  Register("15-smooth-list", size, "kafx smooth list", [get, pixels](benchmark::State& state) {
    SmoothList& s = get();
    TimeUnlessMismatch(state, s.mismatch, pixels, [&s] { (void)s.listPainter.Paint(s.list, *s.source, *s.listTarget); });
  });
  Register("15-smooth-list", size, "kafx smooth one by one", [get, pixels](benchmark::State& state) {
    SmoothList& s = get();
    TimeUnlessMismatch(state, "", pixels, [&s] {
      for (const auto& bubble : s.bubbles) (void)s.onePainter.Paint(*bubble, *s.source, *s.oneTarget);
    });
  });
  Note("case 15 smooth list: case 9's bubbles (N x 32 x 32 pixels a paint, overlaps included), the list's smooth "
       "paint checked bit for bit against the per-pixel path before timing");
}

}  // namespace

void RegisterSmoothCases() {
  for (const Effect& effect : Effects()) {
    const bool rotation = std::string(effect.name) == "15-smooth-rotation30";
    for (const AreaSize& size : AreaSizes()) {
      auto holder = std::make_shared<std::shared_ptr<SmoothSetup>>();
      auto get = [holder, &effect, size]() -> SmoothSetup& {
        if (!*holder) *holder = MakeSetup(effect, size);
        return **holder;
      };
      Register(effect.name, size.Name(), "kafx smooth", [get, size](benchmark::State& state) {
        SmoothSetup& s = get();
        for (auto _ : state) {
          (void)s.painter.Paint(*s.effect, *s.source, *s.kafxTarget);
          benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * size.Pixels());
      });
      if (rotation) {
        // A rotation turning a little every paint: never the same formula
        // twice, so it is painted from its formula, never from a kept table.
        Register(effect.name, size.Name(), "kafx smooth turning", [get, size](benchmark::State& state) {
          SmoothSetup& s = get();
          auto& spin = static_cast<KaRotation&>(*s.effect);
          KaSurface target = s.kafxTarget->Copy();  // the peers are checked against kafxTarget
          std::int64_t step = 0;
          for (auto _ : state) {
            spin.SetAngle(kAngle + double(++step % 1000000) * 1e-4);
            (void)s.painter.Paint(spin, *s.source, target);
            benchmark::ClobberMemory();
          }
          spin.SetAngle(kAngle);
          state.SetItemsProcessed(state.iterations() * size.Pixels());
        });
      }
#ifdef KAFX_BENCH_OPENCV
      const std::string kase = effect.name;
      Register(effect.name, size.Name(), "cv::remap linear", [get, size, kase](benchmark::State& state) {
        SmoothSetup& s = get();
        cv::Mat from(size.height, size.width, CV_8UC4, s.source->Bits(), std::size_t(s.source->Pitch()));
        cv::Mat to(size.height, size.width, CV_8UC4, s.peerTarget->Bits(), std::size_t(s.peerTarget->Pitch()));
        if (!s.checked[0]) {
          // The unrounded points as float maps (-1 where Map has no source),
          // converted once to OpenCV's fixed-point form, its fastest.
          cv::Mat fx(size.height, size.width, CV_32FC1), fy(size.height, size.width, CV_32FC1);
          for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
              KaFinePoint f;
              CPoint p;
              const bool mapped = s.effect->Map(x, y, p) && s.effect->MapFine(x, y, f);
              fx.at<float>(y, x) = mapped ? float(double(f.x) / 256.0) : -10.0f;
              fy.at<float>(y, x) = mapped ? float(double(f.y) / 256.0) : -10.0f;
            }
          }
          cv::convertMaps(fx, fy, s.map1, s.map2, CV_16SC2);
          Clear(*s.peerTarget);
          cv::remap(from, to, s.map1, s.map2, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
          s.mismatch[0] = Judge(CompareChannels(Pixels32(*s.kafxTarget), s.kafxTarget->Pitch() / 4,
                                                Pixels32(*s.peerTarget), s.peerTarget->Pitch() / 4, size.width,
                                                size.height),
                                kase, "cv::remap linear", size);
          s.checked[0] = true;
        }
        TimeUnlessMismatch(state, s.mismatch[0], size.Pixels(), [&] {
          cv::remap(from, to, s.map1, s.map2, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        });
      });
#endif
#ifdef KAFX_BENCH_PIXMAN
      if (rotation) {
        Register(effect.name, size.Name(), "pixman bilinear", [get, size](benchmark::State& state) {
          SmoothSetup& s = get();
          pixman_image_t* from = pixman_image_create_bits(PIXMAN_x8r8g8b8, size.width, size.height,
                                                          Pixels32(*s.source), s.source->Pitch());
          pixman_image_t* to = pixman_image_create_bits(PIXMAN_x8r8g8b8, size.width, size.height,
                                                        Pixels32(*s.peerTarget), s.peerTarget->Pitch());
          pixman_transform_t t = PixmanRotation(static_cast<const KaRotation&>(*s.effect));
          pixman_image_set_transform(from, &t);
          pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
          pixman_image_set_repeat(from, PIXMAN_REPEAT_NONE);
          auto composite = [&] {
            pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, size.width, size.height);
          };
          if (!s.checked[1]) {
            Clear(*s.peerTarget);
            composite();
            s.mismatch[1] = Judge(CompareChannels(Pixels32(*s.kafxTarget), s.kafxTarget->Pitch() / 4,
                                                  Pixels32(*s.peerTarget), s.peerTarget->Pitch() / 4, size.width,
                                                  size.height),
                                  "15-smooth-rotation30", "pixman bilinear", size);
            s.checked[1] = true;
          }
          TimeUnlessMismatch(state, s.mismatch[1], size.Pixels(), composite);
          pixman_image_unref(from);
          pixman_image_unref(to);
        });
      }
#endif
#ifdef KAFX_BENCH_SDL2_GFX
      if (rotation) {
        Register(effect.name, size.Name(), "SDL2_gfx smooth", [get, size](benchmark::State& state) {
          SmoothSetup& s = get();
          SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(s.source->Bits(), size.width, size.height, 32,
                                                                 s.source->Pitch(), SDL_PIXELFORMAT_XRGB8888);
          if (!from) {
            state.SkipWithError("SDL_CreateRGBSurfaceWithFormatFrom failed");
            return;
          }
          if (!s.checked[2]) {
            SDL_Surface* turned = rotozoomSurface(from, kAngle, 1.0, SMOOTHING_ON);
            if (!turned) {
              s.mismatch[2] = "rotozoomSurface failed";
            } else {
              SDL_LockSurface(turned);
              const int dx = (turned->w - size.width) / 2, dy = (turned->h - size.height) / 2;
              const auto* pixels = static_cast<const std::uint32_t*>(turned->pixels);
              const std::ptrdiff_t pitch = turned->pitch / 4;
              // rotozoom turns about (W / 2, H / 2), half a pixel from the
              // centre axis of an even size, which a bilinear picture shows:
              // it is checked against kafx turning about that point.
              KaRotation about(CRect(0, 0, size.width, size.height), kAngle);
              about.AxisX = float(size.width / 2);
              about.AxisY = float(size.height / 2);
              auto check = MakeSurface(size.width, size.height);
              Clear(*check);
              (void)s.painter.Paint(about, *s.source, *check);
              s.mismatch[2] = Judge(CompareChannels(Pixels32(*check), check->Pitch() / 4, pixels + dy * pitch + dx,
                                                    pitch, size.width, size.height),
                                    "15-smooth-rotation30", "SDL2_gfx smooth", size);
              SDL_UnlockSurface(turned);
              SDL_FreeSurface(turned);
            }
            s.checked[2] = true;
          }
          if (!s.mismatch[2].empty()) {
            state.SkipWithError(s.mismatch[2].c_str());
            SDL_FreeSurface(from);
            return;
          }
          std::int64_t written = 0;
          for (auto _ : state) {
            SDL_Surface* turned = rotozoomSurface(from, kAngle, 1.0, SMOOTHING_ON);
            written += std::int64_t(turned->w) * turned->h;
            SDL_FreeSurface(turned);
          }
          state.SetItemsProcessed(written);
          SDL_FreeSurface(from);
        });
      }
#endif
      (void)rotation;
      RegisterMemcpy(effect.name, size.Name(), std::size_t(size.Pixels()) * 4, size.Pixels());
    }
  }
  RegisterSmoothList();
  Note("case 15: peers checked against kafx smooth before timing: at least 99% of the pixels both paint within " +
       std::to_string(kTolerance) + " levels in every channel (bilinear rules round differently)");
}

}  // namespace kafx_bench
