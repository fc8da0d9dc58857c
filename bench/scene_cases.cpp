// Case 8: a game's frame at 1920 x 1080 and 3840 x 2160. Each frame copies a
// background and paints over it a water band, a transform list {droplet,
// bend, small bubble}, a 512 x 512 sprite turned by a KaRotation, a
// 360 x 360 bubble and eight light bulbs of radius 120 in a lighting list.
// In the moving scene every frame advances the water's phase, turns the
// sprite by 7 degrees (so 360 frames visit every angle), moves the bubble a
// step along a closed path and every bulb a step round a small circle; the
// still scene paints the same effects without those changes. Figures are
// frame pixels per second.
//
// The same scene through OpenCV, written as its user would: maps made once
// from the effects' answers, relative to each effect's rectangle, and
// applied to ROIs at the effect's current place (cv::remap INTER_NEAREST,
// BORDER_TRANSPARENT, CV_16SC2 maps); the water's phase advance is a window
// into a map 32 rows taller; the sprite is cv::warpAffine INTER_NEAREST with
// the rotation's matrix; each light is a saturating cv::add of its light
// image (the simplest additive light; kafx's formula differs, see case 5).

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/rotation.h"
#include "kafx/transforms/transform_list.h"
#include "kafx/transforms/water.h"
#include "scene.h"

#ifdef KAFX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace kafx_bench {
namespace {

using namespace scene;

// Frames whose outputs are compared before timing: the first few, a whole
// wave period, the quarter turn (frame 60 shows 90 degrees) and angle 0
// (frame 150).
const int kCheckedFrames[] = {0, 1, 2, 3, 17, 31, 32, 60, 150};

#ifdef KAFX_BENCH_OPENCV
// How OpenCV's frame agrees with kafx's, both unlit. Outside the sprite they
// must agree bit for bit. Inside it, warpAffine rounds its coordinates in
// 1/1024 fixed point where KaRotation rounds floats, so a pixel may pick a
// neighbour of kafx's source: each sprite pixel must show kafx's value, or a
// source pixel at most one pixel from kafx's source on each axis (one of
// its 8 neighbours), or, on the sprite's rim, the background's own pixel
// (no source) where the other names a source on the sprite's outermost ring
// (a rounding puts that source just inside the sprite or just outside).
struct SpriteTally {
  std::int64_t same = 0, neighbour = 0, rim = 0;
};

bool OnRing(int x, int y, const CRect& r) {
  return r.PtInRect(CPoint(x, y)) && (x == r.left || y == r.top || x == r.right - 1 || y == r.bottom - 1);
}

std::string CompareScene(const KaSurface& kafx, const KaSurface& peer, const CRect& sprite, int frame,
                         SpriteTally& tally) {
  char text[200];
  for (int y = 0; y < kafx.Height(); ++y) {
    const std::uint32_t* k = Pixels32(kafx, y);
    const std::uint32_t* p = Pixels32(peer, y);
    for (int x = 0; x < kafx.Width(); ++x) {
      if (k[x] == p[x]) {
        if (sprite.PtInRect(CPoint(x, y))) ++tally.same;
        continue;
      }
      if (sprite.PtInRect(CPoint(x, y))) {
        int kx = 0, ky = 0, px = 0, py = 0;
        const bool hasK = DecodePixel(k[x], kx, ky), hasP = DecodePixel(p[x], px, py);
        const std::uint32_t background = CodedPixel(x, y);
        if (hasK && hasP && std::abs(kx - px) <= 1 && std::abs(ky - py) <= 1) {
          ++tally.neighbour;
          continue;
        }
        if ((k[x] == background && hasP && OnRing(px, py, sprite)) ||
            (p[x] == background && hasK && OnRing(kx, ky, sprite))) {
          ++tally.rim;
          continue;
        }
      }
      std::snprintf(text, sizeof text, "frame %d: OpenCV's pixel (%d, %d) is 0x%08X, kafx's 0x%08X%s", frame, x, y,
                    p[x], k[x], sprite.PtInRect(CPoint(x, y)) ? " (in the sprite, not a neighbour)" : "");
      return text;
    }
  }
  return "";
}
#endif

// Made on first use and kept for the size: the background, a moving and a
// still scene for kafx and for OpenCV, and what the check before timing
// found.
struct SceneSetup {
  Layout layout;
  std::unique_ptr<KaSurface> background, kafxTarget, peerTarget;
  std::unique_ptr<KafxScene> moving, still;
  bool checked = false;
  std::string kafxMismatch;  // the fast path unlike the per-pixel path
#ifdef KAFX_BENCH_OPENCV
  std::unique_ptr<CvScene> cv;
  int cvFrame = 0;  // the moving OpenCV scene's frame
  std::string peerMismatch;
#endif
  explicit SceneSetup(const AreaSize& size) : layout(size) {
    background = MakeSurface(size.width, size.height);
    kafxTarget = MakeSurface(size.width, size.height);
    peerTarget = MakeSurface(size.width, size.height);
    FillCoded(*background);
    moving = std::make_unique<KafxScene>(layout);
    still = std::make_unique<KafxScene>(layout);
#ifdef KAFX_BENCH_OPENCV
    cv = std::make_unique<CvScene>(*still);
#endif
  }
};

// Before timing, a scene of its own steps through the checked frames:
// kafx's lit frame against the painters' per-pixel path, bit for bit, and
// (unlit) OpenCV's frame against kafx's.
void Check(SceneSetup& s) {
  if (s.checked) return;
  s.checked = true;
  const AreaSize& size = s.layout.size;
  KafxScene scene(s.layout);
  auto fast = MakeSurface(size.width, size.height), reference = MakeSurface(size.width, size.height);
#ifdef KAFX_BENCH_OPENCV
  auto peer = MakeSurface(size.width, size.height);
  cv::Mat peerMat = AsMat(*peer);
  SpriteTally tally;
#endif
  char text[160];
  for (int frame : kCheckedFrames) {
    while (scene.frame < frame) scene.Advance();
    bool ok = scene.Paint(*s.background, *fast, true);
    scene.transforms.Path = KaTransformPainter::PER_PIXEL;
    scene.lighting.Path = KaLightingPainter::PER_PIXEL;
    ok &= scene.Paint(*s.background, *reference, true);
    scene.transforms.Path = KaTransformPainter::FAST;
    scene.lighting.Path = KaLightingPainter::FAST;
    if (!ok && s.kafxMismatch.empty()) {
      std::snprintf(text, sizeof text, "frame %d: a paint answered false", frame);
      s.kafxMismatch = text;
    }
    if (s.kafxMismatch.empty()) {
      const std::string differs = CompareExact(Pixels32(*reference), reference->Pitch() / 4, Pixels32(*fast),
                                               fast->Pitch() / 4, size.width, size.height);
      if (!differs.empty()) s.kafxMismatch = "frame " + std::to_string(frame) + " unlike the per-pixel path: " + differs;
    }
#ifdef KAFX_BENCH_OPENCV
    if (s.peerMismatch.empty()) {
      scene.Paint(*s.background, *fast, false);
      s.cv->Paint(frame, AsMat(*s.background), peerMat, false);
      s.peerMismatch = CompareScene(*fast, *peer, s.layout.sprite, frame, tally);
    }
#endif
  }
#ifdef KAFX_BENCH_OPENCV
  const double total = double(tally.same + tally.neighbour + tally.rim);
  std::snprintf(text, sizeof text, "%.3f%% same, %.3f%% a neighbour, %.4f%% rim", 100.0 * tally.same / total,
                100.0 * tally.neighbour / total, 100.0 * tally.rim / total);
  Note("case 8: OpenCV's sprite against kafx's at " + size.Name() + " over the checked frames: " + text);
#endif
}

}  // namespace

void RegisterSceneCases() {
#ifdef KAFX_BENCH_OPENCV
  cv::setNumThreads(1);
#endif
  const AreaSize sizes[] = {{1920, 1080}, {3840, 2160}};
  std::vector<std::function<SceneSetup&()>> setups;
  for (const AreaSize& size : sizes) {
    auto holder = std::make_shared<std::unique_ptr<SceneSetup>>();
    setups.push_back([holder, size]() -> SceneSetup& {
      if (!*holder) *holder = std::make_unique<SceneSetup>(size);
      return **holder;
    });
  }
  // A frame at 4K takes up to 20 ms: 0.1 s a repetition spans several
  // frames of the moving scene, hence several angles.
  constexpr double kMinTime = 0.1;
  for (const bool move : {true, false}) {
    const char* kase = move ? "8-scene-moving" : "8-scene-still";
    for (std::size_t i = 0; i < setups.size(); ++i) {
      auto get = setups[i];
      const AreaSize size = sizes[i];
      Register(kase, size.Name(), "kafx", [get, size, move](benchmark::State& state) {
        SceneSetup& s = get();
        Check(s);
        KafxScene& scene = move ? *s.moving : *s.still;
        TimeUnlessMismatch(state, s.kafxMismatch, size.Pixels(), [&] {
          if (move) scene.Advance();
          scene.Paint(*s.background, *s.kafxTarget, true);
        });
      })->MinTime(kMinTime);
#ifdef KAFX_BENCH_OPENCV
      Register(kase, size.Name(), "OpenCV", [get, size, move](benchmark::State& state) {
        SceneSetup& s = get();
        Check(s);
        const cv::Mat background = AsMat(*s.background);
        cv::Mat target = AsMat(*s.peerTarget);
        TimeUnlessMismatch(state, s.peerMismatch, size.Pixels(), [&] {
          if (move) ++s.cvFrame;
          s.cv->Paint(move ? s.cvFrame : 0, background, target, true);
        });
      })->MinTime(kMinTime);
#endif
    }
  }
  Note("case 8: kafx's lit frames checked bit for bit against the painters' per-pixel path; OpenCV's unlit frames "
       "checked against kafx's (bit for bit outside the sprite; in it, kafx's source pixel, one of its 8 "
       "neighbours, or the background on the rim); the lights are a different formula (saturating add), not "
       "compared");
}

}  // namespace kafx_bench
