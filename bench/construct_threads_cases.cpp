// Case 12: building a 1920 x 1080 bubble, droplet (13 frames), bend and
// light bulb on one thread (the plain constructor) and on eight (the same
// construction through a KaThreadPool of 8). Both build and drop one effect
// an iteration, as case 6 does, and the eight-thread build is checked to
// hold the one-thread build's cells before it is timed.
//
// The program is pinned to one core; these cases lift the pin while they run
// (both implementations, so the ratio compares like with like) and put it
// back afterwards. The pool's workers start inside that window.

#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "cases.h"
#include "every_core.h"
#include "harness.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/platform/thread_pool.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/right_angle_bend.h"

namespace kafx_bench {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kThreads = 8;

KaThreadPool& Pool() {
  static KaThreadPool pool(kThreads);
  return pool;
}

template <class T>
bool SameCells(const PIXEL_OP_BUFFER<T>* a, const PIXEL_OP_BUFFER<T>* b) {
  if (!a || !b || a->cx != b->cx || a->cy != b->cy) return false;
  const std::size_t bytes = std::size_t(a->cx) * std::size_t(a->cy) * sizeof(T);
  return bytes == 0 || std::memcmp(a->Cells(), b->Cells(), bytes) == 0;
}

struct Construction {
  const char* kase;
  std::int64_t pixels;  // of the effect's area
  // Builds and drops one effect, through executor when it is not null.
  std::function<void(KaExecutor* executor)> build;
  // Whether a build through executor holds the serial build's cells.
  std::function<bool(KaExecutor& executor)> same;
};

const CRect kFrame(0, 0, kWidth, kHeight);
// A bulb's area is square: the largest that fits the frame, 1080 x 1080.
const CPoint kBulbCentre(kWidth / 2, kHeight / 2);
constexpr int kBulbRadius = kHeight / 2;

const Construction kConstructions[] = {
    {"12-construct-bubble", std::int64_t(kWidth) * kHeight,
     [](KaExecutor* e) {
       std::unique_ptr<KaBubble> b = e ? std::make_unique<KaBubble>(kFrame, 0.5f, *e)
                                       : std::make_unique<KaBubble>(kFrame, 0.5f);
       benchmark::DoNotOptimize(b.get());
     },
     [](KaExecutor& e) {
       return SameCells(KaBubble(kFrame, 0.5f).Buffer.get(), KaBubble(kFrame, 0.5f, e).Buffer.get());
     }},
    {"12-construct-droplet", std::int64_t(kWidth) * kHeight,
     [](KaExecutor* e) {
       std::unique_ptr<KaDroplet> d = e ? std::make_unique<KaDroplet>(kFrame, *e) : std::make_unique<KaDroplet>(kFrame);
       benchmark::DoNotOptimize(d.get());
     },
     [](KaExecutor& e) {
       const KaDroplet serial(kFrame), parallel(kFrame, e);
       for (int f = 0; f < KaDroplet::kFrameCount; ++f) {
         if (!serial.Frames[f] || !parallel.Frames[f]) return false;
         if (!SameCells(serial.Frames[f]->Object->Buffer.get(), parallel.Frames[f]->Object->Buffer.get())) return false;
       }
       return true;
     }},
    {"12-construct-bend", std::int64_t(kWidth) * kHeight,
     [](KaExecutor* e) {
       std::unique_ptr<KaRightAngleBendX> b =
           e ? std::make_unique<KaRightAngleBendX>(kFrame, KaRightAngleBend::TOP_LEFT, *e)
             : std::make_unique<KaRightAngleBendX>(kFrame, KaRightAngleBend::TOP_LEFT);
       benchmark::DoNotOptimize(b.get());
     },
     [](KaExecutor& e) {
       return SameCells(KaRightAngleBendX(kFrame, KaRightAngleBend::TOP_LEFT).Buffer.get(),
                        KaRightAngleBendX(kFrame, KaRightAngleBend::TOP_LEFT, e).Buffer.get());
     }},
    {"12-construct-bulb", std::int64_t(2 * kBulbRadius) * (2 * kBulbRadius),
     [](KaExecutor* e) {
       std::unique_ptr<KaLightBulb> b =
           e ? std::make_unique<KaLightBulb>(kBulbCentre, kBulbRadius, 100, 0x00FFFFFF, *e)
             : std::make_unique<KaLightBulb>(kBulbCentre, kBulbRadius, 100, 0x00FFFFFF);
       benchmark::DoNotOptimize(b.get());
     },
     [](KaExecutor& e) {
       return SameCells(KaLightBulb(kBulbCentre, kBulbRadius, 100, 0x00FFFFFF).Buffer.get(),
                        KaLightBulb(kBulbCentre, kBulbRadius, 100, 0x00FFFFFF, e).Buffer.get());
     }},
};

std::string CoreCount() {
  EveryCore every;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return "?";
  return std::to_string(CPU_COUNT(&mask));
}

}  // namespace

void RegisterConstructThreadsCases() {
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  for (const Construction& c : kConstructions) {
    Register(c.kase, size, "kafx 1 thread", [&c](benchmark::State& state) {
      EveryCore every;
      for (auto _ : state) c.build(nullptr);
      state.SetItemsProcessed(state.iterations() * c.pixels);
    });
    // -1 until checked, then whether the cells are the same.
    auto verdict = std::make_shared<int>(-1);
    Register(c.kase, size, "kafx " + std::to_string(kThreads) + " threads", [&c, verdict](benchmark::State& state) {
      EveryCore every;
      // Also starts the pool's workers, outside the timing.
      if (*verdict < 0) *verdict = c.same(Pool()) ? 1 : 0;
      if (*verdict == 0) {
        state.SkipWithError("cells differ from the one-thread build");
        return;
      }
      for (auto _ : state) c.build(&Pool());
      state.SetItemsProcessed(state.iterations() * c.pixels);
    });
  }
  Note("case 12: run on every core (" + CoreCount() +
       " here; the one-core pin is lifted for these cases), a machine shared with other work gives noisy ratios");
  Note("case 12: the bulb is the largest that fits the frame, radius 540 (1080 x 1080); Mpixel/s of its area");
  Note("case 12: the droplet's figure is per pixel of its area for all 13 frames together");
}

}  // namespace kafx_bench
