#pragma once

// The scene of case 8, shared with case 11 (the same frame painted over
// several threads): a water band, a transform list {droplet, bend, small
// bubble}, a turning sprite, a moving bubble and eight bulbs in a lighting
// list, as a kafx user writes it and as an OpenCV user would.

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/platform/executor.h"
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
namespace scene {

constexpr int kSprite = 512;
constexpr int kBubble = 360;
constexpr int kBulbs = 8;
constexpr int kBulbRadius = 120;
constexpr int kBulbCircle = 40;    // radius of each bulb's circle, pixels
constexpr int kPathSteps = 120;    // frames per lap of the bubble and the bulbs
constexpr int kFirstAngle = 30;
constexpr int kTurn = 7;           // degrees a frame; prime to 360
constexpr int kWavePeriod = 32;    // rows after which the water repeats
inline const DWORD kColors[kBulbs] = {0x00FFFFFF, 0x000080FF, 0x0080FF00, 0x00FF8000,
                               0x00C0C0C0, 0x004080FF, 0x00FF4080, 0x0080FFFF};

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
    if (executor) {
      water.ShiftPhase(*executor);
    } else {
      water.ShiftPhase();
    }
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
    if (executor) {
      // Shared as the painters share theirs: bands of rows.
      struct Copy {
        const KaSurface& from;
        KaSurface& to;
        void operator()(int begin, int end) const { CopyRows(from, to, begin, end); }
      } copy{background, target};
      kafx::ForEachChunk(executor, background.Height(), 16, copy);
    } else {
      CopyRows(background, target, 0, background.Height());
    }
    bool ok = transforms.Paint(water, background, target);
    ok &= transforms.Paint(list, background, target);
    ok &= transforms.Paint(sprite, background, target);
    ok &= transforms.Paint(bubble, background, target);
    if (lit) ok &= lighting.Paint(lights, target);
    return ok;
  }

  // Paints (the background's copy included) through executor from now on;
  // null: on the calling thread.
  void SetExecutor(KaExecutor* e) {
    executor = e;
    transforms.SetExecutor(e);
    lighting.SetExecutor(e);
  }
  KaExecutor* executor = nullptr;

  static void CopyRows(const KaSurface& from, KaSurface& to, int begin, int end) {
    std::memcpy(to.Row(begin), from.Row(begin), std::size_t(from.Pitch()) * std::size_t(end - begin));
  }
};

#ifdef KAFX_BENCH_OPENCV
inline cv::Mat AsMat(const KaSurface& s) { return cv::Mat(s.Height(), s.Width(), CV_8UC4, s.Bits(), std::size_t(s.Pitch())); }
inline cv::Rect AsRect(const CRect& r) { return cv::Rect(r.left, r.top, r.Width(), r.Height()); }

// An effect's answers over its Area as a remap table relative to the Area;
// no source is (-1, -1), which BORDER_TRANSPARENT leaves alone.
inline cv::Mat RelativeMap(const KaTransform& effect, const CRect& area) {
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

#endif

}  // namespace scene
}  // namespace kafx_bench
