// Case 17: the surface operations a game runs around its effects, one thread,
// against SDL2's software blitter and pixman:
//   17-blit              32-bit onto 32-bit (SDL_BlitSurface without blending,
//                        pixman SRC)
//   17-convert-565       32-bit into 5-6-5 (the same; both truncate)
//   17-fill              a 32-bit rectangle (SDL_FillRect, pixman_fill)
//   17-blend             straight 0xAARRGGBB over an opaque frame
//                        (SDL_BLENDMODE_BLEND; pixman OVER of the source
//                        premultiplied once, outside the timing)
//   17-colorkey          magenta left out (SDL_SetColorKey; pixman has no
//                        key: OVER of the source made transparent where
//                        keyed, once, outside the timing)
//   17-stretch-nearest   a source of half the target's size onto the whole
//   17-stretch-bilinear  target (SDL_BlitScaled, SDL_SoftStretchLinear;
//                        pixman SRC with a scale transform, NEAREST or
//                        BILINEAR with the edges padded)
// The size is the target's. Copies, conversions, fills, keys and nearest
// stretches must agree with kafx bit for bit; blends and bilinear stretches,
// whose roundings differ (SDL shifts by 8 where kafx divides by 255, pixman
// premultiplies; both peers weigh bilinear neighbours in 1/128), channel by
// channel within a few levels, on the pixels both write.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "kafx/tools/surface_ops.h"

#ifdef KAFX_BENCH_PIXMAN
#include <pixman.h>
#endif
// SDL2 comes with SDL2_gfx (its pkg-config module requires sdl2).
#ifdef KAFX_BENCH_SDL2_GFX
#include <SDL2/SDL.h>
#endif

namespace kafx_bench {
namespace {

const AreaSize kSizes[] = {{256, 256}, {1920, 1080}};

// Levels within which a blend or a bilinear pixel counts as the same:
// pixman's and kafx's blends round alike but for the premultiplied source;
// SDL2 shifts by 8 where the rule divides by 255 (up to 3 levels).
constexpr int kBlendTolerance = 1;
constexpr int kSdlBlendTolerance = 3;
constexpr int kBilinearTolerance = 2;
constexpr double kMinShare = 0.99;

// A smooth picture with detail, every channel in 1 .. 254.
std::uint32_t Picture(int x, int y, int width, int height) {
  const double r = 128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.031);
  const double g = 40 + 180 * double(x) / std::max(1, width - 1);
  const double b = 128 + 100 * std::sin(std::hypot(x - width / 2.0, y - height / 2.0) * 0.2);
  auto c = [](double v) { return std::uint32_t(std::clamp(v, 1.0, 254.0)); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

enum Alpha { OPAQUE, VARIED, KEYED };

// width x height 32-bit pixels: the picture, opaque; or with an alpha of
// every level (sprites' soft edges, shadows, glass: no shortcut for anyone);
// or opaque with a third of the pixels the key's magenta, in runs.
std::unique_ptr<KaSurface> Source(int width, int height, Alpha alpha) {
  auto s = MakeSurface(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = Pixels32(*s, y);
    for (int x = 0; x < width; ++x) {
      std::uint32_t v = Picture(x, y, width, height) | 0xFF000000;
      if (alpha == VARIED) v = (v & 0xFFFFFF) | (Hash(std::uint32_t(y * 7919 + x)) & 0xFF) << 24;
      if (alpha == KEYED && (Hash(std::uint32_t(y * 131 + x / 8)) % 3) == 0) v = 0xFFFF00FF;
      row[x] = v;
    }
  }
  return s;
}

std::unique_ptr<KaSurface> Frame(int width, int height) {
  auto s = MakeSurface(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) Pixels32(*s, y)[x] = 0xFF000000 | Picture(height - y, x, height, width);
  }
  return s;
}

// Within `tolerance` levels in every channel (alpha included) for at least
// kMinShare of the pixels: "" or why not, and a note either way.
std::string Near(const KaSurface& a, const KaSurface& b, int tolerance, const std::string& what) {
  std::int64_t within = 0, all = 0;
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const std::uint32_t va = Pixels32(a, y)[x], vb = Pixels32(b, y)[x];
      int d = 0;
      for (int shift = 0; shift < 32; shift += 8) d = std::max(d, std::abs(int(va >> shift & 255) - int(vb >> shift & 255)));
      ++all;
      within += d <= tolerance;
      worst = std::max(worst, d);
    }
  }
  char text[200];
  std::snprintf(text, sizeof text, "%s: %.2f%% of %lld pixels within %d levels of kafx's, largest difference %d",
                what.c_str(), 100.0 * double(within) / double(all), static_cast<long long>(all), tolerance, worst);
  Note(std::string("case 17: ") + text);
  return double(within) >= kMinShare * double(all) ? "" : text;
}

std::string Exact(const KaSurface& a, const KaSurface& b, const std::string& what) {
  const std::size_t row = std::size_t(a.Width()) * a.BytesPerPixel();
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.Row(y), b.Row(y), row) != 0) return what + " differs from kafx's in row " + std::to_string(y);
  }
  return "";
}

// A target surface over memory of its own that starts kTargetOffset bytes
// into a page: large allocations start at the same place in a page, and a
// target whose pixels lie a whole number of pages from the source's makes
// loads wait on stores to other addresses with the same low 12 bits, which
// slowed some rows of every implementation 3 to 5 times, differently from
// build to build.
constexpr std::size_t kTargetOffset = 2048 + 64;

struct TargetSurface : KaSurface {
  std::vector<std::uint8_t> memory;
};

std::unique_ptr<TargetSurface> Allocated(int width, int height, KaSurface::FORMAT format) {
  auto s = std::make_unique<TargetSurface>();
  const int pitch = width * KaSurface::BytesPerPixel(format);
  s->memory.assign(std::size_t(pitch) * height + 4096 + kTargetOffset, 0);
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(s->memory.data());
  std::uint8_t* bits = s->memory.data() + ((kTargetOffset - at % 4096) + 4096) % 4096;
  if (!s->Wrap(bits, width, height, pitch, format)) std::abort();
  return s;
}

#ifdef KAFX_BENCH_PIXMAN
pixman_format_code_t PixmanFormat(const KaSurface& s) {
  return s.Format() == KaSurface::RGB_565 ? PIXMAN_r5g6b5 : PIXMAN_a8r8g8b8;
}
pixman_image_t* PixmanImage(const KaSurface& s) {
  return pixman_image_create_bits(PixmanFormat(s), s.Width(), s.Height(), reinterpret_cast<uint32_t*>(s.Bits()),
                                  s.Pitch());
}
#endif
#ifdef KAFX_BENCH_SDL2_GFX
SDL_Surface* SdlSurface(const KaSurface& s) {
  return SDL_CreateRGBSurfaceWithFormatFrom(s.Bits(), s.Width(), s.Height(), s.BitsPerPixel(), s.Pitch(),
                                            s.Format() == KaSurface::RGB_565 ? SDL_PIXELFORMAT_RGB565
                                                                             : SDL_PIXELFORMAT_ARGB8888);
}
#endif

// One case at one size: kafx's operation, the peers' and how to compare.
struct Work {
  std::string kase;
  AreaSize size;
  std::unique_ptr<KaSurface> source, start;  // start: the target before the operation
  KaSurface::FORMAT targetFormat = KaSurface::RGB_32;
  bool exact = true;
  int tolerance = 0;
  int sdlTolerance = 0;
};

using Operation = std::function<bool(const KaSurface& source, KaSurface& target)>;

void RegisterOne(const std::shared_ptr<Work>& work, const std::string& implementation, Operation operation,
                 Operation kafx) {
  Register(work->kase, work->size.Name(), implementation, [work, implementation, operation, kafx](benchmark::State& state) {
    const int w = work->size.width, h = work->size.height;
    auto mine = Allocated(w, h, work->targetFormat), theirs = Allocated(w, h, work->targetFormat);
    auto reset = [&](KaSurface& t) {
      return work->start ? KaBlit(*work->start, CRect(0, 0, w, h), t, 0, 0)
                         : KaFillRectValue(t, CRect(0, 0, w, h), 0);
    };
    std::string mismatch;
    if (!reset(*mine) || !reset(*theirs)) mismatch = "the targets could not be prepared";
    if (mismatch.empty() && !operation(*work->source, *theirs)) mismatch = implementation + " failed";
    if (mismatch.empty() && implementation != "kafx") {
      if (!kafx(*work->source, *mine)) {
        mismatch = "kafx failed";
      } else if (work->exact) {
        mismatch = Exact(*mine, *theirs, implementation);
      } else {
        mismatch = Near(*mine, *theirs, implementation == "SDL2" ? work->sdlTolerance : work->tolerance,
                        work->kase + " " + implementation + " at " + work->size.Name());
      }
    }
    // Blends repeat onto their own output: the work is the same each time.
    // The timed calls' answers were looked at above and are ignored here.
    TimeUnlessMismatch(state, mismatch, work->size.Pixels(), [&] { (void)operation(*work->source, *theirs); });
  });
}

}  // namespace

void RegisterSurfaceCases() {
  for (const AreaSize& size : kSizes) {
    const int w = size.width, h = size.height;
    const CRect whole(0, 0, w, h), half(0, 0, w / 2, h / 2);
    auto make = [&](const char* kase, Alpha alpha, bool halfSource, KaSurface::FORMAT format, bool exact,
                    int tolerance) {
      auto work = std::make_shared<Work>();
      work->kase = kase;
      work->size = size;
      work->source = halfSource ? Source(w / 2, h / 2, alpha) : Source(w, h, alpha);
      if (format == KaSurface::RGB_32) work->start = Frame(w, h);
      work->targetFormat = format;
      work->exact = exact;
      work->tolerance = tolerance;
      work->sdlTolerance = std::string(kase) == "17-blend" ? kSdlBlendTolerance : tolerance;
      return work;
    };

    // kafx's side of every case.
    const Operation blit = [whole](const KaSurface& s, KaSurface& t) { return KaBlit(s, whole, t, 0, 0); };
    const Operation fill = [whole](const KaSurface&, KaSurface& t) {
      return KaFillRectValue(t, whole, 0xFF336699);
    };
    const Operation blend = [whole](const KaSurface& s, KaSurface& t) { return KaBlendBlit(s, whole, t, 0, 0); };
    const Operation key = [whole](const KaSurface& s, KaSurface& t) {
      return KaBlitKeyed(s, whole, t, 0, 0, 0x00FF00FF);
    };
    const Operation nearest = [whole, half](const KaSurface& s, KaSurface& t) {
      return KaStretchBlit(s, half, t, whole, KA_NEAREST);
    };
    const Operation bilinear = [whole, half](const KaSurface& s, KaSurface& t) {
      return KaStretchBlit(s, half, t, whole, KA_BILINEAR);
    };

    struct Kase {
      std::shared_ptr<Work> work;
      Operation kafx;
    } kases[] = {
        {make("17-blit", OPAQUE, false, KaSurface::RGB_32, true, 0), blit},
        {make("17-convert-565", OPAQUE, false, KaSurface::RGB_565, true, 0), blit},
        {make("17-fill", OPAQUE, false, KaSurface::RGB_32, true, 0), fill},
        {make("17-blend", VARIED, false, KaSurface::RGB_32, false, kBlendTolerance), blend},
        {make("17-colorkey", KEYED, false, KaSurface::RGB_32, true, 0), key},
        {make("17-stretch-nearest", OPAQUE, true, KaSurface::RGB_32, true, 0), nearest},
        {make("17-stretch-bilinear", OPAQUE, true, KaSurface::RGB_32, false, kBilinearTolerance), bilinear},
    };
    for (Kase& k : kases) RegisterOne(k.work, "kafx", k.kafx, k.kafx);

#ifdef KAFX_BENCH_SDL2_GFX
    // SDL surfaces over the same memory, made in each call (a few hundred
    // nanoseconds, as a game that wraps its buffers would).
    auto sdl = [](std::function<bool(SDL_Surface*, SDL_Surface*)> body) {
      return [body](const KaSurface& s, KaSurface& t) {
        SDL_Surface* from = SdlSurface(s);
        SDL_Surface* to = SdlSurface(t);
        const bool ok = from && to && body(from, to);
        SDL_FreeSurface(from);
        SDL_FreeSurface(to);
        return ok;
      };
    };
    const Operation sdlCopy = sdl([](SDL_Surface* from, SDL_Surface* to) {
      SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
      return SDL_BlitSurface(from, nullptr, to, nullptr) == 0;
    });
    RegisterOne(kases[0].work, "SDL2", sdlCopy, blit);
    RegisterOne(kases[1].work, "SDL2", sdlCopy, blit);
    RegisterOne(kases[2].work, "SDL2", sdl([](SDL_Surface*, SDL_Surface* to) {
      return SDL_FillRect(to, nullptr, 0xFF336699) == 0;
    }), fill);
    RegisterOne(kases[3].work, "SDL2", sdl([](SDL_Surface* from, SDL_Surface* to) {
      SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_BLEND);
      return SDL_BlitSurface(from, nullptr, to, nullptr) == 0;
    }), blend);
    RegisterOne(kases[4].work, "SDL2", sdl([](SDL_Surface* from, SDL_Surface* to) {
      SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
      SDL_SetColorKey(from, SDL_TRUE, 0xFFFF00FF);
      return SDL_BlitSurface(from, nullptr, to, nullptr) == 0;
    }), key);
    RegisterOne(kases[5].work, "SDL2", sdl([](SDL_Surface* from, SDL_Surface* to) {
      SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
      return SDL_BlitScaled(from, nullptr, to, nullptr) == 0;
    }), nearest);
    RegisterOne(kases[6].work, "SDL2", sdl([](SDL_Surface* from, SDL_Surface* to) {
      return SDL_SoftStretchLinear(from, nullptr, to, nullptr) == 0;
    }), bilinear);
#endif

#ifdef KAFX_BENCH_PIXMAN
    auto pixman = [](pixman_op_t op, pixman_filter_t filter, bool scaled, bool premultiply, bool keyed) {
      // The source as pixman takes it (premultiplied, or transparent where
      // keyed), made at the first call for a source and kept: outside the
      // timing, as a game would convert its sprites once.
      struct Prepared {
        const KaSurface* of = nullptr;
        std::unique_ptr<KaSurface> pixels;
      };
      auto prepared = std::make_shared<Prepared>();
      return [=](const KaSurface& s, KaSurface& t) {
        if (prepared->of != &s) {
          prepared->pixels = std::make_unique<KaSurface>(s.Copy());
          for (int y = 0; y < s.Height(); ++y) {
            std::uint32_t* row = Pixels32(*prepared->pixels, y);
            for (int x = 0; x < s.Width(); ++x) {
              const std::uint32_t v = row[x], a = v >> 24;
              if (premultiply) {
                auto m = [a](std::uint32_t c) { return (c * a + 127) / 255; };
                row[x] = a << 24 | m(v >> 16 & 255) << 16 | m(v >> 8 & 255) << 8 | m(v & 255);
              }
              if (keyed && (v & 0xFFFFFF) == 0xFF00FF) row[x] = 0;
            }
          }
          prepared->of = &s;
        }
        pixman_image_t* from = PixmanImage(*prepared->pixels);
        pixman_image_t* to = PixmanImage(t);
        if (scaled) {
          pixman_transform_t scale;
          pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(s.Width()) / t.Width()),
                                      pixman_double_to_fixed(double(s.Height()) / t.Height()));
          pixman_image_set_transform(from, &scale);
          pixman_image_set_filter(from, filter, nullptr, 0);
          pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
        }
        pixman_image_composite32(op, from, nullptr, to, 0, 0, 0, 0, 0, 0, t.Width(), t.Height());
        pixman_image_unref(from);
        pixman_image_unref(to);
        return true;
      };
    };
    RegisterOne(kases[0].work, "pixman", pixman(PIXMAN_OP_SRC, PIXMAN_FILTER_NEAREST, false, false, false), blit);
    RegisterOne(kases[1].work, "pixman", pixman(PIXMAN_OP_SRC, PIXMAN_FILTER_NEAREST, false, false, false), blit);
    RegisterOne(kases[2].work, "pixman", [](const KaSurface&, KaSurface& t) {
      return pixman_fill(reinterpret_cast<uint32_t*>(t.Bits()), t.Pitch() / 4, 32, 0, 0, t.Width(), t.Height(),
                         0xFF336699) != 0;
    }, fill);
    RegisterOne(kases[3].work, "pixman", pixman(PIXMAN_OP_OVER, PIXMAN_FILTER_NEAREST, false, true, false), blend);
    RegisterOne(kases[4].work, "pixman", pixman(PIXMAN_OP_OVER, PIXMAN_FILTER_NEAREST, false, false, true), key);
    RegisterOne(kases[5].work, "pixman", pixman(PIXMAN_OP_SRC, PIXMAN_FILTER_NEAREST, true, false, false), nearest);
    RegisterOne(kases[6].work, "pixman", pixman(PIXMAN_OP_SRC, PIXMAN_FILTER_BILINEAR, true, false, false), bilinear);
#endif
    for (Kase& k : kases) {
      const int bytes = k.work->targetFormat == KaSurface::RGB_565 ? 2 : 4;
      RegisterMemcpy(k.work->kase, size.Name(), std::size_t(size.Pixels()) * bytes, size.Pixels());
    }
  }
#ifndef KAFX_BENCH_SDL2_GFX
  Note("case 17: SDL2 (with SDL2_gfx) not found: its rows are skipped");
#endif
#ifndef KAFX_BENCH_PIXMAN
  Note("case 17: pixman not found: its rows are skipped");
#endif
}

void FinishSurfaceTargets() {
  struct Goal {
    const char* kase;
    double limit;
  } goals[] = {{"17-blit", 0.95},        {"17-convert-565", 0.95},      {"17-fill", 0.95},
               {"17-blend", 1.3},        {"17-colorkey", 1.3},          {"17-stretch-nearest", 1.3},
               {"17-stretch-bilinear", 1.3}, {"17-sprites-over", 1.3}};
  std::vector<std::string> lines;
  for (const Goal& goal : goals) {
    for (const AreaSize& size : kSizes) {
      const double mine = Result(goal.kase, size.Name(), "kafx");
      const double peer = std::max(Result(goal.kase, size.Name(), "SDL2"), Result(goal.kase, size.Name(), "pixman"));
      if (mine <= 0 && peer <= 0) continue;
      char line[200];
      if (mine <= 0 || peer <= 0) {
        std::snprintf(line, sizeof line, "  %-62s    -   (at least %.2f)  not measured",
                      (std::string(goal.kase + 3) + ", speed kafx / faster peer, " + size.Name()).c_str(), goal.limit);
      } else {
        const double ratio = mine / peer;
        std::snprintf(line, sizeof line, "  %-62s %5.2f  (at least %.2f)  %s",
                      (std::string(goal.kase + 3) + ", speed kafx / faster peer, " + size.Name()).c_str(), ratio,
                      goal.limit, ratio >= goal.limit ? "met" : "NOT MET");
      }
      lines.push_back(line);
    }
  }
  if (lines.empty()) return;
  Extra("Targets of case 17, surface operations (ratios of this run's figures):");
  for (const std::string& line : lines) Extra(line);
}

}  // namespace kafx_bench
