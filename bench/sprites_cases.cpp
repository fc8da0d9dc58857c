// Case 17, sprites: 128 sprites of 64 x 64 with soft alpha, each turned at
// its own angle (fixed, pseudo-random, none a multiple of 90 degrees) and
// blended over an opaque 1920 x 1080 frame, one thread:
//   kafx    KaRotation::SetSprite, the sprite painted with placement and
//           ALPHA_OVER, one painter for all
//   pixman  pixman_image_composite32 with OVER, a rotation transform and
//           the nearest filter, over the box kafx paints (the sprites
//           premultiplied once, outside the timing)
//   SDL2    SDL_RenderCopyEx on the software renderer over an SDL surface
//           of the frame, blend mode BLEND, flushed once a frame
// Each frame sets every sprite's angle again, as a game would; the figures
// are sprite pixels (128 x 64 x 64 a frame) a second. kafx's fast paint
// must equal its per-pixel paint bit for bit. A peer is compared on the
// pixels that it or kafx changes: pixman's nearest sampling names the
// point kafx's formula names but for ties and its 16.16 matrix, while SDL's
// rotozoom turns the sprite into a surface of its own about a centre it
// rounds and blits that, up to a pixel off kafx's; and both blends round
// otherwise (pixman premultiplies, SDL shifts by 8). So a pixel counts as
// kafx's when the peer's pixel there or one of its 8 neighbours lies within
// a few levels of kafx's, and nearly all must.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/rotation.h"

#ifdef KAFX_BENCH_PIXMAN
#include <pixman.h>
#endif
#ifdef KAFX_BENCH_SDL2_GFX
#include <SDL2/SDL.h>
#endif

namespace kafx_bench {
namespace {

constexpr int kFrameWidth = 1920, kFrameHeight = 1080;
constexpr int kSpriteCount = 128;
constexpr int kSide = 64;
const AreaSize kFrameSize = {kFrameWidth, kFrameHeight};
constexpr std::int64_t kSpritePixels = std::int64_t(kSpriteCount) * kSide * kSide;

// Levels within which a peer's pixel (or a neighbour) counts as kafx's, and
// the share of the changed pixels that must be so. Measured: pixman 99.85 %
// within 2 levels (99.4 % at the same place), SDL 98.3 % within 3 (76 % at
// the same place, 99.2 % within 4: its blend's shifts and its placement add
// up at the soft edges).
constexpr int kPixmanTolerance = 2;
constexpr double kPixmanShare = 0.995;
constexpr int kSdlTolerance = 3;
constexpr double kSdlShare = 0.97;

struct Scene {
  std::vector<std::unique_ptr<KaSurface>> sprites;
  std::vector<CPoint> centres;
  std::vector<double> degrees;  // kafx's sense: counter-clockwise on screen
  std::unique_ptr<KaSurface> start;
};

// Sprite k: a rounded square whose outer 6 pixels fade from opaque to
// nearly transparent, the corners beyond its rounding transparent, a pane of
// glass (alpha 96) in its middle, colours smooth gradients of its own.
std::unique_ptr<KaSurface> MakeSprite(int k) {
  auto s = MakeSurface(kSide, kSide);
  const double c = (kSide - 1) / 2.0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double ex = std::max(0.0, std::fabs(x - c) - 20), ey = std::max(0.0, std::fabs(y - c) - 20);
      const double edge = std::hypot(ex, ey);  // 0 inside, 11.5 at the middle of a side's last pixel
      double alpha = edge <= 6 ? 255 : 255 * std::max(0.0, (12 - edge) / 6);
      if (std::hypot(x - c, y - c) < 9) alpha = 96;
      const std::uint32_t r = std::uint32_t(40 + 3 * x + 17 * (k % 5));
      const std::uint32_t g = std::uint32_t(30 + 3 * y + 23 * (k % 7));
      const std::uint32_t b = std::uint32_t(200 - 2 * (x + y) / 2 + 5 * (k % 11));
      Pixels32(*s, y)[x] = std::uint32_t(alpha + 0.5) << 24 | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 |
                           std::min(b, 255u);
    }
  }
  return s;
}

const Scene& TheScene() {
  static const Scene scene = [] {
    Scene s;
    for (int k = 0; k < kSpriteCount; ++k) {
      s.sprites.push_back(MakeSprite(k));
      const std::uint32_t h = Hash(std::uint32_t(k) * 2654435761u + 17);
      s.centres.emplace_back(48 + int(h % (kFrameWidth - 96)), 48 + int((h >> 11) % (kFrameHeight - 96)));
      double angle = 1 + double(Hash(h) % 3580) / 10;  // 1 .. 359 degrees, in tenths
      if (std::fmod(angle, 90) == 0) angle += 0.5;
      s.degrees.push_back(angle);
    }
    s.start = MakeSurface(kFrameWidth, kFrameHeight);
    for (int y = 0; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        const std::uint32_t r = 128 + int(100 * std::sin(x * 0.013) * std::cos(y * 0.021));
        const std::uint32_t g = std::uint32_t(30 + 190 * x / (kFrameWidth - 1));
        const std::uint32_t b = std::uint32_t(30 + 190 * y / (kFrameHeight - 1));
        Pixels32(*s.start, y)[x] = 0xFF000000 | r << 16 | g << 8 | b;
      }
    }
    return s;
  }();
  return scene;
}

std::unique_ptr<KaSurface> FreshFrame() {
  const Scene& scene = TheScene();
  auto frame = MakeSurface(kFrameWidth, kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y) std::copy_n(Pixels32(*scene.start, y), kFrameWidth, Pixels32(*frame, y));
  return frame;
}

// Every sprite once over frame, as kafx paints it (FAST) or its reference
// (PER_PIXEL); false when a paint refused.
struct KafxSprites {
  explicit KafxSprites(KaTransformPainter::PATH path) : painter(path) {
    painter.Composite = KaTransformPainter::ALPHA_OVER;
  }
  bool Frame(KaSurface& frame) {
    const Scene& scene = TheScene();
    bool painted = true;
    for (int k = 0; k < kSpriteCount; ++k) {
      CPoint at;
      painted &= spin.SetSprite(kSide, kSide, scene.centres[k], scene.degrees[k], at) &&
                 painter.Paint(spin, *scene.sprites[k], at, frame);
    }
    return painted;
  }
  KaTransformPainter painter;
  KaRotation spin{CRect(0, 0, 1, 1), 0};
};

// kafx's frame, checked once against the per-pixel paint.
struct Reference {
  std::unique_ptr<KaSurface> frame;
  std::string mismatch;
};
const Reference& KafxReference() {
  static const Reference reference = [] {
    Reference r;
    r.frame = FreshFrame();
    auto perPixel = FreshFrame();
    KafxSprites fast(KaTransformPainter::FAST), slow(KaTransformPainter::PER_PIXEL);
    if (!fast.Frame(*r.frame) || !slow.Frame(*perPixel)) {
      r.mismatch = "kafx refused a sprite";
    } else {
      const std::string differs = CompareExact(Pixels32(*perPixel), perPixel->Pitch() / 4, Pixels32(*r.frame),
                                               r.frame->Pitch() / 4, kFrameWidth, kFrameHeight);
      if (!differs.empty()) r.mismatch = "painted unlike the per-pixel path: " + differs;
    }
    return r;
  }();
  return reference;
}

int Levels(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8) d = std::max(d, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
  return d;
}

// The pixels either frame changed, and the share of them for which the
// peer's pixel or one of its neighbours lies within tolerance of kafx's in
// every channel: "" or why not, and a note either way. (The sprites stay
// 16 pixels clear of the frame's edges.)
std::string NearKafx(const KaSurface& theirs, const std::string& who, int tolerance, double share) {
  const Reference& mine = KafxReference();
  const KaSurface& start = *TheScene().start;
  std::int64_t changed = 0, within = 0;
  for (int y = 1; y + 1 < kFrameHeight; ++y) {
    const std::uint32_t *a = Pixels32(*mine.frame, y), *s = Pixels32(start, y);
    for (int x = 1; x + 1 < kFrameWidth; ++x) {
      if (a[x] == s[x] && Pixels32(theirs, y)[x] == s[x]) continue;
      ++changed;
      int best = 256;
      for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) best = std::min(best, Levels(a[x], Pixels32(theirs, y + j)[x + i]));
      }
      within += best <= tolerance;
    }
  }
  char text[240];
  std::snprintf(text, sizeof text,
                "17-sprites-over %s: %.2f%% of the %lld pixels changed within %d levels of kafx's there or next "
                "to it (at least %.1f%% needed)",
                who.c_str(), 100.0 * double(within) / double(std::max<std::int64_t>(changed, 1)),
                static_cast<long long>(changed), tolerance, 100 * share);
  Note(std::string("case 17: ") + text);
  return changed > 0 && double(within) >= share * double(changed) ? "" : text;
}

#ifdef KAFX_BENCH_PIXMAN
struct PixmanSprites {
  PixmanSprites() {
    const Scene& scene = TheScene();
    for (int k = 0; k < kSpriteCount; ++k) {
      premultiplied.push_back(MakeSurface(kSide, kSide));
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
          const std::uint32_t v = Pixels32(*scene.sprites[k], y)[x], a = v >> 24;
          auto m = [a](std::uint32_t c) { return (c * a + 127) / 255; };
          Pixels32(*premultiplied[k], y)[x] = a << 24 | m(v >> 16 & 255) << 16 | m(v >> 8 & 255) << 8 | m(v & 255);
        }
      }
      images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
                                                reinterpret_cast<uint32_t*>(premultiplied[k]->Bits()),
                                                premultiplied[k]->Pitch()));
      pixman_image_set_filter(images[k], PIXMAN_FILTER_NEAREST, nullptr, 0);
      // The box kafx paints, which holds the turned sprite.
      CPoint at;
      const KaRotation r = KaRotation::ForSprite(kSide, kSide, scene.centres[k], scene.degrees[k], at);
      boxes.push_back(r.Area);
    }
  }
  ~PixmanSprites() {
    for (pixman_image_t* image : images) pixman_image_unref(image);
  }
  bool Frame(KaSurface& frame) {
    const Scene& scene = TheScene();
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame.Width(), frame.Height(),
                                                  reinterpret_cast<uint32_t*>(frame.Bits()), frame.Pitch());
    bool done = to != nullptr;
    for (int k = 0; k < kSpriteCount && done; ++k) {
      // Destination to sprite, pixel centres at halves: about the sprite's
      // centre on the frame, (at + 32), to the sprite's own (32, 32).
      const double radians = scene.degrees[k] * (3.14159265358979323846 / 180.0);
      const CPoint at(scene.centres[k].x - kSide / 2, scene.centres[k].y - kSide / 2);
      pixman_f_transform_t f;
      pixman_f_transform_init_translate(&f, -(at.x + kSide / 2.0), -(at.y + kSide / 2.0));
      pixman_f_transform_rotate(&f, nullptr, std::cos(radians), std::sin(radians));
      pixman_f_transform_translate(&f, nullptr, kSide / 2.0, kSide / 2.0);
      pixman_transform_t t;
      done = pixman_transform_from_pixman_f_transform(&t, &f) && pixman_image_set_transform(images[k], &t);
      const CRect& box = boxes[k];
      pixman_image_composite32(PIXMAN_OP_OVER, images[k], nullptr, to, box.left, box.top, 0, 0, box.left, box.top,
                               box.Width(), box.Height());
    }
    if (to) pixman_image_unref(to);
    return done;
  }
  std::vector<std::unique_ptr<KaSurface>> premultiplied;
  std::vector<pixman_image_t*> images;
  std::vector<CRect> boxes;
};
#endif

#ifdef KAFX_BENCH_SDL2_GFX
// The software renderer over an SDL surface of the frame; the sprites as
// its textures, made once.
struct SdlSprites {
  explicit SdlSprites(KaSurface& frame) {
    surface = SDL_CreateRGBSurfaceWithFormatFrom(frame.Bits(), frame.Width(), frame.Height(), 32, frame.Pitch(),
                                                 SDL_PIXELFORMAT_ARGB8888);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    const Scene& scene = TheScene();
    for (int k = 0; renderer && k < kSpriteCount; ++k) {
      KaSurface& sprite = *scene.sprites[k];
      SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormatFrom(sprite.Bits(), kSide, kSide, 32, sprite.Pitch(),
                                                               SDL_PIXELFORMAT_ARGB8888);
      SDL_Texture* texture = pixels ? SDL_CreateTextureFromSurface(renderer, pixels) : nullptr;
      SDL_FreeSurface(pixels);
      if (!texture || SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND) != 0) return;
      textures.push_back(texture);
    }
  }
  ~SdlSprites() {
    for (SDL_Texture* texture : textures) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  bool Frame() {
    if (textures.size() != std::size_t(kSpriteCount)) return false;
    const Scene& scene = TheScene();
    bool done = true;
    for (int k = 0; k < kSpriteCount; ++k) {
      // SDL turns clockwise on screen, about (w / 2, h / 2) of dst.
      const SDL_Rect dst = {scene.centres[k].x - kSide / 2, scene.centres[k].y - kSide / 2, kSide, kSide};
      done &= SDL_RenderCopyEx(renderer, textures[k], nullptr, &dst, -scene.degrees[k], nullptr, SDL_FLIP_NONE) == 0;
    }
    return SDL_RenderFlush(renderer) == 0 && done;
  }
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::vector<SDL_Texture*> textures;
};
#endif

}  // namespace

void RegisterSpriteCases() {
  const std::string size = kFrameSize.Name();
  Register("17-sprites-over", size, "kafx", [](benchmark::State& state) {
    const Reference& reference = KafxReference();
    auto frame = FreshFrame();
    KafxSprites sprites(KaTransformPainter::FAST);
    // Checked above; the timed frames' answers are ignored.
    TimeUnlessMismatch(state, reference.mismatch, kSpritePixels, [&] { (void)sprites.Frame(*frame); });
  });
#ifdef KAFX_BENCH_PIXMAN
  Register("17-sprites-over", size, "pixman", [](benchmark::State& state) {
    auto frame = FreshFrame();
    PixmanSprites sprites;
    std::string mismatch = sprites.Frame(*frame) ? NearKafx(*frame, "pixman", kPixmanTolerance, kPixmanShare)
                                                 : "pixman failed";
    TimeUnlessMismatch(state, mismatch, kSpritePixels, [&] { (void)sprites.Frame(*frame); });
  });
#else
  Note("case 17: pixman not found: 17-sprites-over has no pixman row");
#endif
#ifdef KAFX_BENCH_SDL2_GFX
  Register("17-sprites-over", size, "SDL2", [](benchmark::State& state) {
    auto frame = FreshFrame();
    SdlSprites sprites(*frame);
    std::string mismatch = sprites.Frame() ? NearKafx(*frame, "SDL2", kSdlTolerance, kSdlShare)
                                           : std::string("SDL2 failed: ") + SDL_GetError();
    TimeUnlessMismatch(state, mismatch, kSpritePixels, [&] { (void)sprites.Frame(); });
  });
#else
  Note("case 17: SDL2 not found: 17-sprites-over has no SDL2 row");
#endif
  RegisterMemcpy("17-sprites-over", size, std::size_t(kSpritePixels) * 4, kSpritePixels);
}

}  // namespace kafx_bench
