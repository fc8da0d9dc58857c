// Case 11: painting shared among threads at 3840 x 2160. The painters'
// pixel work goes through a KaThreadPool of 2, 4 or 8 threads (SetExecutor)
// or stays on the calling thread ("kafx 1 thread"):
//   - scene: the moving scene of case 8 (its background copy shared in
//     bands of rows as well);
//   - bubble: a still 2160 x 2160 bubble, painted from its kept table;
//   - water: full-frame water, its phase advanced every frame (the cells'
//     rewrite shared as well, ShiftPhase(executor));
//   - lights: eight bulbs of radius 480 in a lighting list, tiling the
//     frame in 4 x 2, lit in place.
// Beside them, memcpy of the same bytes in bands on 1 and over 8 threads, and
// OpenCV with cv::setNumThreads(8) written as in case 8 (cv::remap
// INTER_NEAREST, a window into a taller water map, saturating cv::add of
// light images, a different formula). The scene's water steps through the
// executor too. Before timing, every thread count's
// frames are checked bit for bit against the one-thread frames, and
// OpenCV's bubble and water against kafx's. Figures are frame pixels per
// second (the bubble's: its own pixels).
//
// Like case 12, these cases lift the program's one-core pin while they run.

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "every_core.h"
#include "fixtures.h"
#include "harness.h"
#include "kafx/platform/thread_pool.h"
#include "scene.h"

namespace kafx_bench {
namespace {

constexpr int kWidth = 3840, kHeight = 2160;
constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr int kPeerThreads = 8;
const CRect kFrameRect(0, 0, kWidth, kHeight);
const CRect kBubbleRect((kWidth - kHeight) / 2, 0, (kWidth + kHeight) / 2, kHeight);
constexpr int kLightRadius = 480;

// Null for one thread: the painters' own default.
KaExecutor* PoolOf(int threads) {
  static KaThreadPool two(2), four(4), eight(8);
  switch (threads) {
    case 2: return &two;
    case 4: return &four;
    case 8: return &eight;
    default: return nullptr;
  }
}

std::string Implementation(int threads) {
  return threads == 1 ? std::string("kafx 1 thread") : "kafx " + std::to_string(threads) + " threads";
}

// Rows of rect copied from one surface to another in bands over executor.
void CopyRect(const KaSurface& from, KaSurface& to, const CRect& rect, KaExecutor* executor) {
  struct Copy {
    const KaSurface& from;
    KaSurface& to;
    const CRect& rect;
    void operator()(int begin, int end) const {
      for (int y = rect.top + begin; y < rect.top + end; ++y) {
        std::memcpy(to.Row(y) + std::ptrdiff_t(rect.left) * 4, from.Row(y) + std::ptrdiff_t(rect.left) * 4,
                    std::size_t(rect.Width()) * 4);
      }
    }
  } copy{from, to, rect};
  kafx::ForEachChunk(executor, rect.Height(), 16, copy);
}

// One kind of work: its effects at each thread count, painted a frame at a
// time.
struct Work {
  virtual ~Work() = default;
  // The next frame at a thread count (an index into kThreadCounts).
  virtual bool Frame(int k, const KaSurface& source, KaSurface& target) = 0;
};

struct SceneWork : Work {
  explicit SceneWork(const scene::Layout& layout) {
    for (int threads : kThreadCounts) {
      scenes.push_back(std::make_unique<scene::KafxScene>(layout));
      scenes.back()->SetExecutor(PoolOf(threads));
    }
  }
  bool Frame(int k, const KaSurface& source, KaSurface& target) override {
    scenes[std::size_t(k)]->Advance();
    return scenes[std::size_t(k)]->Paint(source, target, true);
  }
  std::vector<std::unique_ptr<scene::KafxScene>> scenes;
};

struct BubbleWork : Work {
  BubbleWork() : bubble(kBubbleRect, 0.5f) {
    for (int threads : kThreadCounts) painters[Index(threads)].SetExecutor(PoolOf(threads));
  }
  static std::size_t Index(int threads) { return threads == 8 ? 3 : threads == 4 ? 2 : threads == 2 ? 1 : 0; }
  bool Frame(int k, const KaSurface& source, KaSurface& target) override {
    return painters[std::size_t(k)].Paint(bubble, source, target);
  }
  KaBubble bubble;
  KaTransformPainter painters[4];
};

struct WaterWork : Work {
  WaterWork() {
    for (std::size_t k = 0; k < 4; ++k) {
      waters.push_back(std::make_unique<KaWater>(kFrameRect, 0));
      painters[k].SetExecutor(PoolOf(kThreadCounts[k]));
    }
  }
  bool Frame(int k, const KaSurface& source, KaSurface& target) override {
    KaExecutor* executor = PoolOf(kThreadCounts[k]);
    if (executor) {
      waters[std::size_t(k)]->ShiftPhase(*executor);
    } else {
      waters[std::size_t(k)]->ShiftPhase();
    }
    return painters[std::size_t(k)].Paint(*waters[std::size_t(k)], source, target);
  }
  std::vector<std::unique_ptr<KaWater>> waters;
  KaTransformPainter painters[4];
};

CPoint LightCentre(int b) { return CPoint(kLightRadius * (2 * (b % 4) + 1), 60 + kLightRadius + (b / 4) * 1080); }

struct LightsWork : Work {
  LightsWork() {
    for (int b = 0; b < scene::kBulbs; ++b) {
      bulbs.push_back(std::make_unique<KaLightBulb>(LightCentre(b), kLightRadius, 80, scene::kColors[b]));
      lights.Add(bulbs.back().get());
    }
    for (std::size_t k = 0; k < 4; ++k) painters[k].SetExecutor(PoolOf(kThreadCounts[k]));
  }
  bool Frame(int k, const KaSurface&, KaSurface& target) override {
    return painters[std::size_t(k)].Paint(lights, target);
  }
  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  KaLightingEffectList lights;
  KaLightingPainter painters[4];
};

#ifdef KAFX_BENCH_OPENCV
// OpenCV's frame of each work, as its user would write it.
struct CvWork {
  virtual ~CvWork() = default;
  virtual void Frame(const KaSurface& source, KaSurface& target) = 0;
};

struct CvSceneWork : CvWork {
  explicit CvSceneWork(const scene::Layout& layout) : still(layout), cv(still) {}
  void Frame(const KaSurface& source, KaSurface& target) override {
    cv::Mat to = scene::AsMat(target);
    cv.Paint(++frame, scene::AsMat(source), to, true);
  }
  scene::KafxScene still;
  scene::CvScene cv;
  int frame = 0;
};

struct CvBubbleWork : CvWork {
  CvBubbleWork() : map(scene::RelativeMap(KaBubble(kBubbleRect, 0.5f), kBubbleRect)) {}
  void Frame(const KaSurface& source, KaSurface& target) override {
    const cv::Rect r = scene::AsRect(kBubbleRect);
    cv::Mat to = scene::AsMat(target)(r);
    cv::remap(scene::AsMat(source)(r), to, map, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
  }
  cv::Mat map;
};

// The water's map is 32 rows taller than the frame; phase p reads its rows
// p onwards from a source 32 rows taller at the top (those rows never read).
struct CvWaterWork : CvWork {
  explicit CvWaterWork(const KaSurface& source) {
    const KaWater water(kFrameRect, 0);
    const cv::Mat phase0 = scene::RelativeMap(water, kFrameRect);
    map.create(kHeight + scene::kWavePeriod, kWidth, CV_16SC2);
    for (int r = 0; r < map.rows; ++r) {
      for (int i = 0; i < map.cols; ++i) {
        map.at<cv::Vec2s>(r, i) = cv::Vec2s(phase0.at<cv::Vec2s>(r % scene::kWavePeriod, i)[0], short(r));
      }
    }
    padded.create(kHeight + scene::kWavePeriod, kWidth, CV_8UC4);
    padded.setTo(0);
    scene::AsMat(source).copyTo(padded.rowRange(scene::kWavePeriod, padded.rows));
  }
  void Frame(const KaSurface&, KaSurface& target) override {
    phase = (phase + 1) % scene::kWavePeriod;
    cv::Mat to = scene::AsMat(target);
    cv::remap(padded.rowRange(scene::kWavePeriod - phase, padded.rows), to, map.rowRange(phase, phase + kHeight),
              cv::noArray(), cv::INTER_NEAREST, cv::BORDER_TRANSPARENT);
  }
  cv::Mat map, padded;
  int phase = 0;
};

struct CvLightsWork : CvWork {
  CvLightsWork() {
    KaSurface words;  // for the surface's pixel layout
    words.Allocate(1, 1, KaSurface::RGB_32);
    for (int b = 0; b < scene::kBulbs; ++b) {
      const KaLightBulb bulb(LightCentre(b), kLightRadius, 80, scene::kColors[b]);
      const PIXEL_OP_BUFFER<int>& cells = *bulb.Buffer;
      cv::Mat light(cells.cy, cells.cx, CV_8UC4);
      for (int j = 0; j < cells.cy; ++j) {
        for (int i = 0; i < cells.cx; ++i) {
          const int cell = cells.Columns[i][j];
          light.at<std::uint32_t>(j, i) = cell <= 0 ? 0 : words.FromColor(DWORD(cell));
        }
      }
      images.push_back(light);
      rects.push_back(scene::AsRect(bulb.Area));
    }
  }
  void Frame(const KaSurface&, KaSurface& target) override {
    cv::Mat to = scene::AsMat(target);
    for (std::size_t b = 0; b < images.size(); ++b) {
      cv::Mat lit = to(rects[b]);
      cv::add(lit, images[b], lit);
    }
  }
  std::vector<cv::Mat> images;
  std::vector<cv::Rect> rects;
};

// cv::setNumThreads for a benchmark's lifetime; case 8 runs OpenCV on one.
struct CvThreads {
  explicit CvThreads(int n) { cv::setNumThreads(n); }
  ~CvThreads() { cv::setNumThreads(1); }
};
#endif

// Made on first use: the surfaces, the works, and what the check found.
struct Setup {
  std::unique_ptr<KaSurface> source, target, check;
  scene::Layout layout{AreaSize{kWidth, kHeight}};
  std::unique_ptr<Work> work;
#ifdef KAFX_BENCH_OPENCV
  std::unique_ptr<CvWork> peer;
#endif
  std::string mismatch[4];
  std::string peerMismatch;
  bool checked = false;
};

bool SameFrame(const KaSurface& a, const KaSurface& b) {
  return CompareExact(Pixels32(a), a.Pitch() / 4, Pixels32(b), b.Pitch() / 4, a.Width(), a.Height()).empty();
}

struct Kind {
  const char* kase;
  std::int64_t pixels;
  CRect copied;  // what memcpy copies
  std::function<std::unique_ptr<Work>(Setup&)> make;
#ifdef KAFX_BENCH_OPENCV
  std::function<std::unique_ptr<CvWork>(Setup&)> peer;
  bool comparable;  // OpenCV's frames are kafx's bit for bit
#endif
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"11-threads-scene", std::int64_t(kWidth) * kHeight, kFrameRect,
       [](Setup& s) { return std::unique_ptr<Work>(new SceneWork(s.layout)); },
#ifdef KAFX_BENCH_OPENCV
       [](Setup& s) { return std::unique_ptr<CvWork>(new CvSceneWork(s.layout)); }, false
#endif
      },
      {"11-threads-bubble", std::int64_t(kHeight) * kHeight, kBubbleRect,
       [](Setup&) { return std::unique_ptr<Work>(new BubbleWork); },
#ifdef KAFX_BENCH_OPENCV
       [](Setup&) { return std::unique_ptr<CvWork>(new CvBubbleWork); }, true
#endif
      },
      {"11-threads-water", std::int64_t(kWidth) * kHeight, kFrameRect,
       [](Setup&) { return std::unique_ptr<Work>(new WaterWork); },
#ifdef KAFX_BENCH_OPENCV
       [](Setup& s) { return std::unique_ptr<CvWork>(new CvWaterWork(*s.source)); }, true
#endif
      },
      {"11-threads-lights", std::int64_t(kWidth) * kHeight, kFrameRect,
       [](Setup&) { return std::unique_ptr<Work>(new LightsWork); },
#ifdef KAFX_BENCH_OPENCV
       [](Setup&) { return std::unique_ptr<CvWork>(new CvLightsWork); }, false
#endif
      },
  };
  return kinds;
}

// Before timing: OpenCV's first frame against kafx's where they compare,
// then three frames at every thread count against the one-thread frames,
// from equal targets (every count's effects kept in step).
void Check(Setup& s, const Kind& kind) {
  if (s.checked) return;
  s.checked = true;
  auto reference = MakeSurface(kWidth, kHeight);
  auto fresh = [&s](KaSurface& target) {
    std::memcpy(target.Bits(), s.source->Bits(), std::size_t(s.source->Pitch()) * kHeight);
  };
#ifdef KAFX_BENCH_OPENCV
  if (kind.comparable) {
    fresh(*reference);
    s.work->Frame(0, *s.source, *reference);
    fresh(*s.check);
    s.peer->Frame(*s.source, *s.check);
    if (!SameFrame(*reference, *s.check)) s.peerMismatch = "OpenCV's frame unlike kafx's";
    for (int k = 1; k < 4; ++k) s.work->Frame(k, *s.source, *s.check);
  }
#else
  (void)kind;
#endif
  for (int frame = 0; frame < 3; ++frame) {
    fresh(*reference);
    if (!s.work->Frame(0, *s.source, *reference)) s.mismatch[0] = "a paint answered false";
    for (int k = 1; k < 4; ++k) {
      fresh(*s.check);
      if (!s.work->Frame(k, *s.source, *s.check)) s.mismatch[k] = "a paint answered false";
      if (s.mismatch[k].empty() && !SameFrame(*reference, *s.check)) {
        s.mismatch[k] = "frame " + std::to_string(frame) + " unlike the one-thread frame";
      }
    }
  }
}

}  // namespace

void RegisterThreadsCases() {
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  for (const Kind& kind : Kinds()) {
    auto holder = std::make_shared<std::unique_ptr<Setup>>();
    const Kind* k = &kind;
    auto get = [holder, k]() -> Setup& {
      if (!*holder) {
        auto s = std::make_unique<Setup>();
        s->source = MakeSurface(kWidth, kHeight);
        s->target = MakeSurface(kWidth, kHeight);
        s->check = MakeSurface(kWidth, kHeight);
        FillCoded(*s->source);
        std::memcpy(s->target->Bits(), s->source->Bits(), std::size_t(s->source->Pitch()) * kHeight);
        s->work = k->make(*s);
#ifdef KAFX_BENCH_OPENCV
        s->peer = k->peer(*s);
#endif
        *holder = std::move(s);
      }
      return **holder;
    };
    for (int i = 0; i < 4; ++i) {
      Register(kind.kase, size, Implementation(kThreadCounts[i]), [get, k, i](benchmark::State& state) {
        EveryCore every;
        Setup& s = get();
        Check(s, *k);
        TimeUnlessMismatch(state, s.mismatch[i], k->pixels, [&] { s.work->Frame(i, *s.source, *s.target); });
      })->MinTime(0.1);
    }
    // memcpy on one thread as well: how far this machine's memory lets
    // plain copies scale, beside what the paints reach.
    for (int threads : {1, kPeerThreads}) {
      const std::string name = threads == 1 ? "memcpy 1 thread" : "memcpy " + std::to_string(threads) + " threads";
      Register(kind.kase, size, name,
               [get, k, threads](benchmark::State& state) {
                 EveryCore every;
                 Setup& s = get();
                 TimeUnlessMismatch(state, "", k->pixels,
                                    [&] { CopyRect(*s.source, *s.target, k->copied, PoolOf(threads)); });
               })
          ->MinTime(0.1);
    }
#ifdef KAFX_BENCH_OPENCV
    Register(kind.kase, size, "OpenCV " + std::to_string(kPeerThreads) + " threads",
             [get, k](benchmark::State& state) {
               EveryCore every;
               CvThreads threads(kPeerThreads);
               Setup& s = get();
               Check(s, *k);
               TimeUnlessMismatch(state, s.peerMismatch, k->pixels, [&] { s.peer->Frame(*s.source, *s.target); });
             })
        ->MinTime(0.1);
#endif
  }
  Note("case 11: run on every core (the one-core pin is lifted for these cases); a machine shared with other work "
       "gives noisy ratios");
  Note("case 11: every thread count's frames checked bit for bit against the one-thread frames; OpenCV's bubble and "
       "water against kafx's; its scene and lights as in case 8 (lights a different formula)");
}

}  // namespace kafx_bench
