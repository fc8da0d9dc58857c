// Case 2: KaRotation at 30 degrees about the centre, painted through the
// painter, against pixman's nearest-filter affine transform (PIXMAN_OP_SRC,
// PIXMAN_REPEAT_NONE, the same rotation about the same centre) and SDL2_gfx's
// rotozoomSurface without smoothing.
//
// pixman samples at pixel centres in 16.16 fixed point and SDL2_gfx steps
// its own fixed-point centre, so single pixels pick a neighbour of kafx's
// source pixel: both are checked against a tolerance on the source pixel
// each output pixel names (the source image codes coordinates).

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "paint_shim.h"
#include "kafx/transforms/rotation.h"

#ifdef KAFX_BENCH_PIXMAN
#include "pixman_rotation.h"
#endif
#ifdef KAFX_BENCH_SDL2_GFX
#include <SDL2/SDL.h>
#include <SDL2/SDL2_rotozoom.h>
#endif

namespace kafx_bench {
namespace {

constexpr int kAngle = 30;
// Tolerance: at least this share of pixels pick kafx's source pixel or one
// next to it, and no more than this share pick anything else.
constexpr double kMinNearShare = 0.995;

struct RotationSetup {
  std::unique_ptr<KaRotation> rotation;
  std::unique_ptr<KaSurface> source, kafxTarget, peerTarget;
  bool painted = false;
  bool pixmanChecked = false, sdlChecked = false;
  std::string pixmanMismatch, sdlMismatch;
};

std::shared_ptr<RotationSetup> MakeSetup(const AreaSize& size) {
  auto s = std::make_shared<RotationSetup>();
  s->rotation = std::make_unique<KaRotation>(CRect(0, 0, size.width, size.height), kAngle);
  s->rotation->CenterAxis();
  s->source = MakeSurface(size.width, size.height);
  s->kafxTarget = MakeSurface(size.width, size.height);
  s->peerTarget = MakeSurface(size.width, size.height);
  FillCoded(*s->source);
  Clear(*s->kafxTarget);
  PaintTransform(*s->rotation, *s->source, *s->kafxTarget);
  return s;
}

std::string Judge(const Agreement& a, const char* peer, const AreaSize& size) {
  const double total = double(a.same + a.near + a.other);
  Note("case 2: " + std::string(peer) + " against kafx at " + size.Name() + ": " + a.Describe());
  if ((a.same + a.near) / total >= kMinNearShare) return "";
  return std::string(peer) + " does not rotate as kafx does: " + a.Describe();
}

}  // namespace

void RegisterRotationCases() {
#ifndef KAFX_BENCH_PIXMAN
  Note("pixman (libpixman-1-dev) not found: the pixman rotation cases are skipped");
#endif
#ifndef KAFX_BENCH_SDL2_GFX
  Note("SDL2_gfx (libsdl2-gfx-dev) not found: the rotozoomSurface cases are skipped");
#endif
  for (const AreaSize& size : AreaSizes()) {
    auto holder = std::make_shared<std::shared_ptr<RotationSetup>>();
    auto get = [holder, size]() -> RotationSetup& {
      if (!*holder) *holder = MakeSetup(size);
      return **holder;
    };
    Register("2-rotation30", size.Name(), "kafx", [get, size](benchmark::State& state) {
      RotationSetup& s = get();
      for (auto _ : state) {
        PaintTransform(*s.rotation, *s.source, *s.kafxTarget);
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * size.Pixels());
    });
#ifdef KAFX_BENCH_PIXMAN
    Register("2-rotation30", size.Name(), "pixman", [get, size](benchmark::State& state) {
      RotationSetup& s = get();
      pixman_image_t* from = pixman_image_create_bits(PIXMAN_x8r8g8b8, size.width, size.height,
                                                      reinterpret_cast<uint32_t*>(s.source->Bits()), s.source->Pitch());
      pixman_image_t* to = pixman_image_create_bits(PIXMAN_x8r8g8b8, size.width, size.height,
                                                    reinterpret_cast<uint32_t*>(s.peerTarget->Bits()),
                                                    s.peerTarget->Pitch());
      pixman_transform_t t = PixmanRotation(*s.rotation);
      pixman_image_set_transform(from, &t);
      pixman_image_set_filter(from, PIXMAN_FILTER_NEAREST, nullptr, 0);
      pixman_image_set_repeat(from, PIXMAN_REPEAT_NONE);
      auto composite = [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, size.width, size.height);
      };
      if (!s.pixmanChecked) {
        Clear(*s.peerTarget);
        composite();
        // pixman writes x8 as 0 where there is no source: so does a cleared
        // kafx target that keeps its pixel.
        s.pixmanMismatch = Judge(CompareCoded(Pixels32(*s.kafxTarget), s.kafxTarget->Pitch() / 4,
                                              Pixels32(*s.peerTarget), s.peerTarget->Pitch() / 4, size.width,
                                              size.height, 1),
                                 "pixman", size);
        s.pixmanChecked = true;
      }
      TimeUnlessMismatch(state, s.pixmanMismatch, size.Pixels(), composite);
      pixman_image_unref(from);
      pixman_image_unref(to);
    });
#endif
#ifdef KAFX_BENCH_SDL2_GFX
    Register("2-rotation30", size.Name(), "SDL2_gfx rotozoom", [get, size](benchmark::State& state) {
      RotationSetup& s = get();
      SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(s.source->Bits(), size.width, size.height, 32,
                                                             s.source->Pitch(), SDL_PIXELFORMAT_XRGB8888);
      if (!from) {
        state.SkipWithError("SDL_CreateRGBSurfaceWithFormatFrom failed");
        return;
      }
      if (!s.sdlChecked) {
        // rotozoom answers a new surface around the turned image; its middle
        // W x H block is kafx's area. Its positive angles turn the content
        // counter-clockwise on screen, as KaRotation's do.
        SDL_Surface* turned = rotozoomSurface(from, kAngle, 1.0, SMOOTHING_OFF);
        if (!turned) {
          s.sdlMismatch = "rotozoomSurface failed";
        } else {
          SDL_LockSurface(turned);
          const int dx = (turned->w - size.width) / 2, dy = (turned->h - size.height) / 2;
          const auto* pixels = static_cast<const std::uint32_t*>(turned->pixels);
          const std::ptrdiff_t pitch = turned->pitch / 4;
          // Its corners are mask-coloured, not 0, where nothing lands.
          Agreement a = CompareCoded(Pixels32(*s.kafxTarget), s.kafxTarget->Pitch() / 4, pixels + dy * pitch + dx,
                                     pitch, size.width, size.height, 1);
          s.sdlMismatch = Judge(a, "SDL2_gfx", size);
          SDL_UnlockSurface(turned);
          SDL_FreeSurface(turned);
        }
        s.sdlChecked = true;
      }
      if (!s.sdlMismatch.empty()) {
        state.SkipWithError(s.sdlMismatch.c_str());
        SDL_FreeSurface(from);
        return;
      }
      std::int64_t written = 0;
      for (auto _ : state) {
        SDL_Surface* turned = rotozoomSurface(from, kAngle, 1.0, SMOOTHING_OFF);
        written += std::int64_t(turned->w) * turned->h;
        SDL_FreeSurface(turned);
      }
      // rotozoom writes its whole bounding box: that is its destination.
      state.SetItemsProcessed(written);
      SDL_FreeSurface(from);
    });
    Note("case 2: SDL2_gfx's time includes allocating and freeing its output surface, the turned image's bounding "
         "box, whose pixels are the ones counted for it");
#endif
    RegisterMemcpy("2-rotation30", size.Name(), std::size_t(size.Pixels()) * 4, size.Pixels());
  }
#if defined(KAFX_BENCH_PIXMAN) || defined(KAFX_BENCH_SDL2_GFX)
  Note("case 2: peers checked against kafx before timing: at least 99.5% of pixels show kafx's source pixel or a "
       "neighbour of it (pixel centres are placed differently)");
#endif
}

}  // namespace kafx_bench

// Case 10: the rotation sweep. A 512 x 512 area (the sprite of case 8)
// turned about its centre at every angle 0 to 359, against pixman's nearest
// affine transform at the same angle, each checked as in case 2. The 720
// rows go to results.csv; the table's place holds a summary (see
// FinishRotationSweepCases).

namespace kafx_bench {
namespace {

const char* const kSweep = "10-rotation-sweep";
constexpr int kSweepSide = 512;
// A shorter minimum time than the other cases': 720 benchmarks at the usual
// 0.05 s would take minutes. One paint of 512 x 512 takes 0.1 to 0.4 ms, so
// a run still holds dozens of paints.
constexpr double kSweepMinTime = 0.005;

struct SweepSetup {
  std::unique_ptr<KaSurface> source, kafxTarget, peerTarget, checkTarget;
  bool checked[360] = {};
  std::string mismatch[360];  // why pixman's turn at an angle is not kafx's
  // The least agreement with kafx over the checked angles, for a note.
  double worstShare = 2;
  int worstAngle = -1;
  std::string worstDescription;
};

SweepSetup& Sweep() {
  static std::unique_ptr<SweepSetup> s;
  if (!s) {
    s = std::make_unique<SweepSetup>();
    s->source = MakeSurface(kSweepSide, kSweepSide);
    s->kafxTarget = MakeSurface(kSweepSide, kSweepSide);
    s->peerTarget = MakeSurface(kSweepSide, kSweepSide);
    s->checkTarget = MakeSurface(kSweepSide, kSweepSide);
    FillCoded(*s->source);
  }
  return *s;
}

std::string SweepSize(int angle) { return AreaSize{kSweepSide, kSweepSide}.Name() + "@" + std::to_string(angle); }

const CRect kSweepArea(0, 0, kSweepSide, kSweepSide);

}  // namespace

void RegisterRotationSweepCases() {
  Unlisted(kSweep);
  const int repetitions = std::min(3, Repetitions());
  for (int angle = 0; angle < 360; ++angle) {
    Register(kSweep, SweepSize(angle), "kafx", [angle](benchmark::State& state) {
      SweepSetup& s = Sweep();
      KaRotation rotation(kSweepArea, angle);
      rotation.CenterAxis();
      for (auto _ : state) {
        PaintTransform(rotation, *s.source, *s.kafxTarget);
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * kSweepSide * kSweepSide);
    })->Repetitions(repetitions)->MinTime(kSweepMinTime);
#ifdef KAFX_BENCH_PIXMAN
    Register(kSweep, SweepSize(angle), "pixman", [angle](benchmark::State& state) {
      SweepSetup& s = Sweep();
      KaRotation rotation(kSweepArea, angle);
      rotation.CenterAxis();
      pixman_image_t* from = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSweepSide, kSweepSide,
                                                      Pixels32(*s.source), s.source->Pitch());
      pixman_image_t* to = pixman_image_create_bits(PIXMAN_x8r8g8b8, kSweepSide, kSweepSide,
                                                    Pixels32(*s.peerTarget), s.peerTarget->Pitch());
      pixman_transform_t t = PixmanRotation(rotation);
      pixman_image_set_transform(from, &t);
      pixman_image_set_filter(from, PIXMAN_FILTER_NEAREST, nullptr, 0);
      pixman_image_set_repeat(from, PIXMAN_REPEAT_NONE);
      auto composite = [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kSweepSide, kSweepSide);
      };
      // Checked once per angle (the body runs once per repetition), on
      // targets cleared for both.
      if (!s.checked[angle]) {
        s.checked[angle] = true;
        Clear(*s.checkTarget);
        PaintTransform(rotation, *s.source, *s.checkTarget);
        Clear(*s.peerTarget);
        composite();
        const Agreement a = CompareCoded(Pixels32(*s.checkTarget), s.checkTarget->Pitch() / 4,
                                         Pixels32(*s.peerTarget), s.peerTarget->Pitch() / 4, kSweepSide,
                                         kSweepSide, 1);
        const double share = double(a.same + a.near) / double(a.same + a.near + a.other);
        if (share < s.worstShare) {
          s.worstShare = share;
          s.worstAngle = angle;
          s.worstDescription = a.Describe();
        }
        if (share < kMinNearShare) s.mismatch[angle] = "pixman does not rotate as kafx does: " + a.Describe();
      }
      TimeUnlessMismatch(state, s.mismatch[angle], kSweepSide * kSweepSide, composite);
      pixman_image_unref(from);
      pixman_image_unref(to);
    })->Repetitions(repetitions)->MinTime(kSweepMinTime);
#endif
  }
  Note("case 10: best of " + std::to_string(repetitions) +
       " runs of at least 5 ms per angle; pixman checked against kafx at every angle as in case 2");
}

void FinishRotationSweepCases() {
  struct Angle {
    int angle;
    double kafx, pixman;
  };
  std::vector<Angle> angles;
  int withoutPeer = 0, measured = 0;
  for (int angle = 0; angle < 360; ++angle) {
    const double k = Result(kSweep, SweepSize(angle), "kafx"), p = Result(kSweep, SweepSize(angle), "pixman");
    if (k > 0) ++measured;
    if (k > 0 && p > 0) {
      angles.push_back({angle, k, p});
    } else if (k > 0) {
      ++withoutPeer;
    }
  }
  if (measured == 0) return;
  Extra("Rotation sweep, 512x512 at every angle 0-359, kafx against pixman nearest (all rows in results.csv):");
  if (angles.empty()) {
    Extra("  no pixman figures to compare with");
    return;
  }
  std::sort(angles.begin(), angles.end(),
            [](const Angle& a, const Angle& b) { return a.kafx / a.pixman < b.kafx / b.pixman; });
  double ratios = 0, kafx = 0, pixman = 0;
  int slower = 0;
  for (const Angle& a : angles) {
    ratios += a.kafx / a.pixman;
    kafx += a.kafx;
    pixman += a.pixman;
    if (a.kafx < a.pixman) ++slower;
  }
  const double n = double(angles.size());
  // Nearest rank: of 360 angles, the 36th lowest ratio.
  const Angle& tenth = angles[(angles.size() + 9) / 10 - 1];
  char line[240];
  std::snprintf(line, sizeof line,
                "  kafx/pixman: minimum %.2f (at %d degrees), tenth percentile %.2f (at %d), mean %.2f; mean Mpixel/s "
                "kafx %.1f, pixman %.1f; %d of %zu angles slower than pixman",
                angles.front().kafx / angles.front().pixman, angles.front().angle, tenth.kafx / tenth.pixman,
                tenth.angle, ratios / n, kafx / n, pixman / n, slower, angles.size());
  Extra(line);
  std::string worst = "  worst angles (kafx / pixman Mpixel/s):";
  for (std::size_t i = 0; i < angles.size() && i < 8; ++i) {
    std::snprintf(line, sizeof line, " %d: %.0f/%.0f", angles[i].angle, angles[i].kafx, angles[i].pixman);
    worst += line;
  }
  Extra(worst);
  if (withoutPeer > 0) Extra("  " + std::to_string(withoutPeer) + " angles without a pixman figure (see the errors above)");
  const SweepSetup& s = Sweep();
  if (s.worstAngle >= 0) {
    Note("case 10: pixman's least agreement with kafx, at " + std::to_string(s.worstAngle) + " degrees: " +
         s.worstDescription);
  }
}

}  // namespace kafx_bench
