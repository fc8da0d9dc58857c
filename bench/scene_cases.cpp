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

#ifdef KAFX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace kafx_bench {
namespace {

constexpr int kSprite = 512;
constexpr int kBubble = 360;
constexpr int kBulbs = 8;
constexpr int kBulbRadius = 120;
constexpr int kBulbCircle = 40;    // radius of each bulb's circle, pixels
constexpr int kPathSteps = 120;    // frames per lap of the bubble and the bulbs
constexpr int kFirstAngle = 30;
constexpr int kTurn = 7;           // degrees a frame; prime to 360
constexpr int kWavePeriod = 32;    // rows after which the water repeats
const DWORD kColors[kBulbs] = {0x00FFFFFF, 0x000080FF, 0x0080FF00, 0x00FF8000,
                               0x00C0C0C0, 0x004080FF, 0x00FF4080, 0x0080FFFF};

// Frames whose outputs are compared before timing: the first few, a whole
// wave period, the quarter turn (frame 60 shows 90 degrees) and angle 0
// (frame 150).
const int kCheckedFrames[] = {0, 1, 2, 3, 17, 31, 32, 60, 150};

// Where everything lies: the list at the top left, the sprite at the top
// right, the bubble's path between the list and the water band, the water
// across the lower quarter, the bulbs in a 4 x 2 grid over the whole frame.
// No transform overlaps the sprite, so that the sprite's check knows what
// lies under it (the background).
struct Layout {
  AreaSize size;
  CRect water, droplet, bend, smallBubble, sprite;
  CPoint bubblePath[kPathSteps];  // top-left corners
  CPoint bulbCentres[kBulbs];

  explicit Layout(const AreaSize& s) : size(s) {
    const int w = s.width, h = s.height;
    water = CRect(0, 3 * h / 4, w, 3 * h / 4 + h / 6);
    droplet = CRect(64, 64, 320, 320);
    bend = CRect(352, 64, 608, 320);
    smallBubble = CRect(640, 64, 768, 192);
    sprite = CRect(w - 64 - kSprite, 64, w - 64, 64 + kSprite);
    // x from 64 to 16 pixels left of the sprite, y from 16 below the list to
    // 16 above the water.
    const int xLow = 64, xHigh = sprite.left - 16 - kBubble;
    const int yLow = droplet.bottom + 16, yHigh = water.top - 16 - kBubble;
    for (int k = 0; k < kPathSteps; ++k) {
      const double t = 2 * M_PI * k / kPathSteps;
      bubblePath[k] = CPoint(int(std::lround((xLow + xHigh) / 2.0 + (xHigh - xLow) / 2.0 * std::cos(t))),
                             int(std::lround((yLow + yHigh) / 2.0 + (yHigh - yLow) / 2.0 * std::sin(t))));
    }
    for (int b = 0; b < kBulbs; ++b) bulbCentres[b] = CPoint((2 * (b % 4) + 1) * w / 8, (2 * (b / 4) + 1) * h / 4);
  }

  CPoint BubbleAt(int frame) const { return bubblePath[frame % kPathSteps]; }
  // Bulb b's centre at a frame, an eighth of a lap ahead of bulb b - 1.
  CPoint BulbAt(int b, int frame) const {
    const double t = 2 * M_PI * ((frame + 15 * b) % kPathSteps) / kPathSteps;
    return CPoint(bulbCentres[b].x + int(std::lround(kBulbCircle * std::cos(t))),
                  bulbCentres[b].y + int(std::lround(kBulbCircle * std::sin(t))));
  }
  static int AngleAt(int frame) { return int((kFirstAngle + std::int64_t(kTurn) * frame) % 360); }
};

// The scene as a kafx user writes it: the effects, a painter of each kind
// kept for the scene, and the frame shown.
struct KafxScene {
  const Layout& layout;
  KaWater water;
  KaDroplet droplet;
  KaRightAngleBendX bend;
  KaBubble smallBubble;
  KaTransformList list;
  KaRotation sprite;
  KaBubble bubble;
  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  KaLightingEffectList lights;
  KaTransformPainter transforms;
  KaLightingPainter lighting;
  int frame = 0;

  explicit KafxScene(const Layout& l)
      : layout(l),
        water(l.water, 0),  // an interval of 0 ms: the phase advances on every call
        droplet(l.droplet),
        bend(l.bend, KaRightAngleBend::TOP_LEFT),
        smallBubble(l.smallBubble, 0.5f),
        sprite(l.sprite, kFirstAngle),
        bubble(CRect(l.BubbleAt(0), CSize(kBubble, kBubble)), 0.5f) {
    for (int i = 0; i < 4; ++i) droplet.IncrementPhase();  // a frame with rings
    list.Add(&droplet);
    list.Add(&bend);
    list.Add(&smallBubble);
    sprite.CenterAxis();
    for (int b = 0; b < kBulbs; ++b) {
      bulbs.push_back(std::make_unique<KaLightBulb>(l.BulbAt(b, 0), kBulbRadius, 80, kColors[b]));
      lights.Add(bulbs.back().get());
    }
  }

  // The changes of one frame of the moving scene.
  void Advance() {
    ++frame;
    water.ShiftPhase();
    sprite.Rotate(kTurn);
    const CPoint from = layout.BubbleAt(frame - 1), to = layout.BubbleAt(frame);
    bubble.MoveBy(to.x - from.x, to.y - from.y, false);
    for (int b = 0; b < kBulbs; ++b) {
      const CPoint before = layout.BulbAt(b, frame - 1), after = layout.BulbAt(b, frame);
      bulbs[b]->MoveBy(after.x - before.x, after.y - before.y, false);
    }
  }

  // One frame; false when a painter refused or failed.
  bool Paint(const KaSurface& background, KaSurface& target, bool lit) {
    std::memcpy(target.Bits(), background.Bits(), std::size_t(background.Pitch()) * background.Height());
    bool ok = transforms.Paint(water, background, target);
    ok &= transforms.Paint(list, background, target);
    ok &= transforms.Paint(sprite, background, target);
    ok &= transforms.Paint(bubble, background, target);
    if (lit) ok &= lighting.Paint(lights, target);
    return ok;
  }
};

#ifdef KAFX_BENCH_OPENCV
cv::Mat AsMat(const KaSurface& s) { return cv::Mat(s.Height(), s.Width(), CV_8UC4, s.Bits(), std::size_t(s.Pitch())); }
cv::Rect AsRect(const CRect& r) { return cv::Rect(r.left, r.top, r.Width(), r.Height()); }

// An effect's answers over its Area as a remap table relative to the Area;
// no source is (-1, -1), which BORDER_TRANSPARENT leaves alone.
cv::Mat RelativeMap(const KaTransform& effect, const CRect& area) {
  cv::Mat map(area.Height(), area.Width(), CV_16SC2);
  for (int j = 0; j < area.Height(); ++j) {
    for (int i = 0; i < area.Width(); ++i) {
      CPoint p;
      const bool mapped = effect.Map(area.left + i, area.top + j, p);
      map.at<cv::Vec2s>(j, i) = mapped ? cv::Vec2s(short(p.x - area.left), short(p.y - area.top)) : cv::Vec2s(-1, -1);
    }
  }
  return map;
}

// The same scene through OpenCV; the frame number alone gives every place,
// angle and phase.
struct CvScene {
  const Layout& layout;
  // Row r holds the water's shifts for wave row r modulo 32 and source row r:
  // phase p reads rows p to p + h - 1 from a source ROI starting p rows above
  // the band, so that its source rows still come out as the band's.
  cv::Mat waterMap;
  std::vector<std::pair<cv::Rect, cv::Mat>> members;  // the list's
  cv::Mat bubbleMap;
  cv::Matx23d spriteMatrices[360];  // destination to source, relative to the sprite
  std::vector<cv::Mat> lightImages;

  explicit CvScene(const KafxScene& scene) : layout(scene.layout) {
    const CRect& w = layout.water;
    // Made from the water at phase 0, whose row j shifts as wave row j.
    const cv::Mat phase0 = RelativeMap(scene.water, w);
    waterMap.create(w.Height() + kWavePeriod, w.Width(), CV_16SC2);
    for (int r = 0; r < waterMap.rows; ++r) {
      for (int i = 0; i < waterMap.cols; ++i) {
        waterMap.at<cv::Vec2s>(r, i) = cv::Vec2s(phase0.at<cv::Vec2s>(r % kWavePeriod, i)[0], short(r));
      }
    }
    for (const KaTransform* member : {static_cast<const KaTransform*>(&scene.droplet),
                                      static_cast<const KaTransform*>(&scene.bend),
                                      static_cast<const KaTransform*>(&scene.smallBubble)}) {
      members.emplace_back(AsRect(member->Area), RelativeMap(*member, member->Area));
    }
    bubbleMap = RelativeMap(scene.bubble, scene.bubble.Area);
    for (int angle = 0; angle < 360; ++angle) {
      KaRotation r(layout.sprite, angle);
      r.CenterAxis();
      const double c = r.CosAngle, s = r.SinAngle, ax = r.AxisX, ay = r.AxisY;
      spriteMatrices[angle] = cv::Matx23d(c, -s, ax - c * ax + s * ay, s, c, ay - s * ax - c * ay);
    }
    KaSurface words;  // for the surface's pixel layout
    words.Allocate(1, 1, KaSurface::RGB_32);
    for (const auto& bulb : scene.bulbs) {
      const PIXEL_OP_BUFFER<int>& cells = *bulb->Buffer;
      cv::Mat light(cells.cy, cells.cx, CV_8UC4);
      for (int j = 0; j < cells.cy; ++j) {
        for (int i = 0; i < cells.cx; ++i) {
          const int cell = cells.Columns[i][j];
          light.at<std::uint32_t>(j, i) = cell <= 0 ? 0 : words.FromColor(DWORD(cell));
        }
      }
      lightImages.push_back(light);
    }
  }

  void Paint(int frame, const cv::Mat& background, cv::Mat& target, bool lit) const {
    background.copyTo(target);
    const CRect& w = layout.water;
    const int phase = frame % kWavePeriod;
    cv::Mat band = target(AsRect(w));
    cv::remap(background(cv::Rect(w.left, w.top - phase, w.Width(), w.Height() + phase)), band,
              waterMap.rowRange(phase, phase + w.Height()), cv::noArray(), cv::INTER_NEAREST,
              cv::BORDER_TRANSPARENT);
    for (const auto& [rect, map] : members) {
      cv::Mat to = target(rect);
      cv::remap(background(rect), to, map, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
    }
    const cv::Rect sprite = AsRect(layout.sprite);
    cv::Mat turned = target(sprite);
    cv::warpAffine(background(sprite), turned, spriteMatrices[Layout::AngleAt(frame)], sprite.size(),
                   cv::INTER_NEAREST | cv::WARP_INVERSE_MAP, cv::BORDER_TRANSPARENT);
    const CPoint at = layout.BubbleAt(frame);
    const cv::Rect bubble(at.x, at.y, kBubble, kBubble);
    cv::Mat lens = target(bubble);
    cv::remap(background(bubble), lens, bubbleMap, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
    if (!lit) return;
    for (int b = 0; b < kBulbs; ++b) {
      const CPoint c = layout.BulbAt(b, frame);
      cv::Mat lightened = target(cv::Rect(c.x - kBulbRadius, c.y - kBulbRadius, lightImages[b].cols, lightImages[b].rows));
      cv::add(lightened, lightImages[b], lightened);
    }
  }
};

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
