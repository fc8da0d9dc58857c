// Case 1: buffered transforms painted through the painter, against
// cv::remap with the same map (INTER_NEAREST, BORDER_TRANSPARENT, CV_16SC2
// in surface coordinates, separate source and destination).

#include <functional>
#include <memory>

#include "cases.h"
#include "fixtures.h"
#include "paint_shim.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/water.h"
#include "kafx/transforms/z_rotation.h"

#ifdef KAFX_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace kafx_bench {
namespace {

struct LookupSetup {
  std::unique_ptr<KaTransform> effect;
  std::unique_ptr<KaSurface> source, kafxTarget, peerTarget;
  bool painted = false;  // kafxTarget holds one paint over a cleared target
#ifdef KAFX_BENCH_OPENCV
  cv::Mat map;           // made and checked on first use
  std::string mismatch;  // why remap's output is not kafx's, if it is not
#endif
};

using Factory = std::function<std::unique_ptr<KaTransform>(const CRect&)>;

struct Effect {
  const char* name;
  Factory make;
};

const std::vector<Effect>& Effects() {
  static const std::vector<Effect> effects = {
      {"1-bubble", [](const CRect& r) { return std::make_unique<KaBubble>(r, 0.5f); }},
      {"1-zrotation", [](const CRect& r) { return std::make_unique<KaZRotation>(r, 30); }},
      {"1-bend", [](const CRect& r) { return std::make_unique<KaRightAngleBendX>(r, KaRightAngleBend::TOP_LEFT); }},
      {"1-water", [](const CRect& r) { return std::make_unique<KaWater>(r, 40); }},
      {"1-droplet", [](const CRect& r) {
         auto droplet = std::make_unique<KaDroplet>(r);
         for (int i = 0; i < 4; ++i) droplet->IncrementPhase();  // a frame with rings
         return droplet;
       }},
  };
  return effects;
}

// Made on first use and kept: the kafx and the peer benchmark of a size
// share the effect and the kafx output the peer is checked against.
std::shared_ptr<LookupSetup> Setup(const Effect& effect, const AreaSize& size) {
  auto setup = std::make_shared<LookupSetup>();
  setup->effect = effect.make(CRect(0, 0, size.width, size.height));
  setup->source = MakeSurface(size.width, size.height);
  setup->kafxTarget = MakeSurface(size.width, size.height);
  setup->peerTarget = MakeSurface(size.width, size.height);
  FillCoded(*setup->source);
  return setup;
}

void PaintedOnce(LookupSetup& s) {
  if (s.painted) return;
  Clear(*s.kafxTarget);
  PaintTransform(*s.effect, *s.source, *s.kafxTarget);
  s.painted = true;
}

}  // namespace

void RegisterLookupCases() {
#ifdef KAFX_BENCH_OPENCV
  cv::setNumThreads(1);
#else
  Note("OpenCV (libopencv-imgproc-dev) not found: the cv::remap cases are skipped");
#endif
  for (const Effect& effect : Effects()) {
    for (const AreaSize& size : AreaSizes()) {
      auto holder = std::make_shared<std::shared_ptr<LookupSetup>>();
      auto get = [holder, &effect, size]() -> LookupSetup& {
        if (!*holder) *holder = Setup(effect, size);
        return **holder;
      };
      Register(effect.name, size.Name(), "kafx", [get, size](benchmark::State& state) {
        LookupSetup& s = get();
        PaintedOnce(s);
        for (auto _ : state) {
          PaintTransform(*s.effect, *s.source, *s.kafxTarget);
          benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * size.Pixels());
      });
#ifdef KAFX_BENCH_OPENCV
      Register(effect.name, size.Name(), "cv::remap", [get, size](benchmark::State& state) {
        LookupSetup& s = get();
        PaintedOnce(s);
        cv::Mat from(size.height, size.width, CV_8UC4, s.source->Bits(), std::size_t(s.source->Pitch()));
        cv::Mat to(size.height, size.width, CV_8UC4, s.peerTarget->Bits(), std::size_t(s.peerTarget->Pitch()));
        if (s.map.empty()) {
          // The effect's answers as a remap table; no source is (-1, -1),
          // which BORDER_TRANSPARENT leaves alone, as the painter does.
          s.map.create(size.height, size.width, CV_16SC2);
          for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
              CPoint p;
              const bool mapped = s.effect->Map(x, y, p);
              s.map.at<cv::Vec2s>(y, x) = mapped ? cv::Vec2s(short(p.x), short(p.y)) : cv::Vec2s(-1, -1);
            }
          }
          Clear(*s.peerTarget);
          cv::remap(from, to, s.map, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
          s.mismatch = CompareExact(Pixels32(*s.kafxTarget), s.kafxTarget->Pitch() / 4, Pixels32(*s.peerTarget),
                                    s.peerTarget->Pitch() / 4, size.width, size.height);
        }
        if (!s.mismatch.empty()) {
          state.SkipWithError(s.mismatch.c_str());
          return;
        }
        for (auto _ : state) {
          cv::remap(from, to, s.map, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
          benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * size.Pixels());
      });
#endif
      RegisterMemcpy(effect.name, size.Name(), std::size_t(size.Pixels()) * 4, size.Pixels());
    }
  }
#ifdef KAFX_BENCH_OPENCV
  Note("case 1: cv::remap output checked bit for bit against kafx's before timing");
#endif
}

}  // namespace kafx_bench
