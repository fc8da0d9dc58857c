// Case 2: KaRotation at 30 degrees about the centre, painted through the
// painter, against pixman's nearest-filter affine transform (PIXMAN_OP_SRC,
// PIXMAN_REPEAT_NONE, the same rotation about the same centre) and SDL2_gfx's
// rotozoomSurface without smoothing.
//
// pixman samples at pixel centres in 16.16 fixed point and SDL2_gfx steps
// its own fixed-point centre, so single pixels pick a neighbour of kafx's
// source pixel: both are checked against a tolerance on the source pixel
// each output pixel names (the source image codes coordinates).

#include <memory>

#include "cases.h"
#include "fixtures.h"
#include "paint_shim.h"
#include "kafx/transforms/rotation.h"

#ifdef KAFX_BENCH_PIXMAN
#include <pixman.h>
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

#ifdef KAFX_BENCH_PIXMAN
// The same rotation as a pixman transform from destination to source: about
// the axis, which pixman sees at pixel centres, half a pixel further on.
pixman_transform_t PixmanRotation(const KaRotation& r) {
  pixman_f_transform_t f;
  pixman_f_transform_init_translate(&f, -(r.AxisX + 0.5), -(r.AxisY + 0.5));
  pixman_f_transform_rotate(&f, nullptr, r.CosAngle, r.SinAngle);
  pixman_f_transform_translate(&f, nullptr, r.AxisX + 0.5, r.AxisY + 0.5);
  pixman_transform_t t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  return t;
}
#endif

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
