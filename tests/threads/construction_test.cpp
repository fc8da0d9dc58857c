// Effects built through an executor hold exactly the cells of the serial
// construction: every buffer of several sizes (odd ones included) is hashed
// after a serial build and after builds over pools of 2, 3 and 8 threads
// and over an executor of a game's own that runs its tasks last first.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kafx/lighting/light_bulb.h"
#include "kafx/platform/thread_pool.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/z_rotation.h"

namespace {

// Runs the tasks on the caller, last first, and counts what it was given:
// a construction that ignored its executor would show no Run.
class ReversedExecutor : public KaExecutor {
 public:
  int Concurrency() const override { return 5; }
  double SharingThreshold() const override { return 0; }
  void Run(int count, Task task, void* context) override {
    ++runs;
    for (int i = count - 1; i >= 0; --i) task(context, i);
  }
  int runs = 0;
};

// The executors of every comparison, and a count of the Runs each received.
class CountingExecutor : public KaExecutor {
 public:
  CountingExecutor(std::string name, KaExecutor& inner) : name(std::move(name)), inner_(inner) {}
  int Concurrency() const override { return inner_.Concurrency(); }
  // Every construction split, however small: these tests compare splits.
  double SharingThreshold() const override { return 0; }
  void Run(int count, Task task, void* context) override {
    ++runs;
    inner_.Run(count, task, context);
  }
  const std::string name;
  int runs = 0;

 private:
  KaExecutor& inner_;
};

struct Executors {
  KaThreadPool two{2}, three{3}, eight{8};
  ReversedExecutor reversed;
  std::vector<std::unique_ptr<CountingExecutor>> all;
  Executors() {
    all.push_back(std::make_unique<CountingExecutor>("2 threads", two));
    all.push_back(std::make_unique<CountingExecutor>("3 threads", three));
    all.push_back(std::make_unique<CountingExecutor>("8 threads", eight));
    all.push_back(std::make_unique<CountingExecutor>("reversed, 5 tasks", reversed));
  }
};

Executors& executors() {
  static Executors e;
  return e;
}

// Widths and heights: one pixel, below and across one chunk of columns,
// odd sizes that leave a short last chunk, and an empty one.
const CSize kSizes[] = {{1, 1}, {2, 3}, {15, 16}, {17, 33}, {64, 64}, {101, 57}, {333, 250}, {640, 17}, {0, 5}, {5, 0}};

std::string SizeName(const CSize& s) { return std::to_string(s.cx) + "x" + std::to_string(s.cy); }

template <class T>
std::uint64_t Hash(const PIXEL_OP_BUFFER<T>& buffer) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  auto mix = [&h](const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t k = 0; k < bytes; ++k) h = (h ^ p[k]) * 1099511628211ull;
  };
  mix(&buffer.cx, sizeof buffer.cx);
  mix(&buffer.cy, sizeof buffer.cy);
  for (int i = 0; i < buffer.cx; ++i) mix(buffer.Columns[i], sizeof(T) * std::size_t(buffer.cy));
  return h;
}

std::string CellText(const CPoint& p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }
std::string CellText(int v) { return std::to_string(v); }

// Hashes both buffers; when they differ, names the first differing cell.
template <class T>
void ExpectSameCells(const PIXEL_OP_BUFFER<T>* serial, const PIXEL_OP_BUFFER<T>* parallel, const std::string& what) {
  ASSERT_EQ(serial != nullptr, parallel != nullptr) << what;
  if (!serial) return;
  ASSERT_EQ(serial->cx, parallel->cx) << what;
  ASSERT_EQ(serial->cy, parallel->cy) << what;
  if (Hash(*serial) == Hash(*parallel)) return;
  for (int i = 0; i < serial->cx; ++i) {
    for (int j = 0; j < serial->cy; ++j) {
      if (std::memcmp(&serial->Columns[i][j], &parallel->Columns[i][j], sizeof(T)) != 0) {
        ADD_FAILURE() << what << ": cell (" << i << ", " << j << ") is " << CellText(parallel->Columns[i][j])
                      << ", serially " << CellText(serial->Columns[i][j]);
        return;
      }
    }
  }
}

// Checks the executor was used for a buffer wider than one chunk of columns.
void ExpectUsed(CountingExecutor& executor, int runsBefore, const CSize& size, const std::string& what) {
  if (size.cx > 16 && size.cy > 0) {
    EXPECT_GT(executor.runs, runsBefore) << what << ": the executor was not used";
  }
}

TEST(ParallelConstruction, Bubble) {
  for (const CSize size : kSizes) {
    for (const float lens : {0.5f, 1.7f}) {
      const CRect area(3, -2, 3 + size.cx, -2 + size.cy);
      const KaBubble serial(area, lens);
      for (auto& executor : executors().all) {
        const std::string what = "bubble " + SizeName(size) + " lens " + std::to_string(lens) + ", " + executor->name;
        const int before = executor->runs;
        const KaBubble parallel(area, lens, *executor);
        ExpectSameCells(serial.Buffer.get(), parallel.Buffer.get(), what);
        ExpectUsed(*executor, before, size, what);
      }
    }
  }
}

TEST(ParallelConstruction, Bends) {
  const KaRightAngleBend::ROTATION_AXIS axes[] = {KaRightAngleBend::TOP_LEFT, KaRightAngleBend::BOTTOM_LEFT,
                                                  KaRightAngleBend::TOP_RIGHT, KaRightAngleBend::BOTTOM_RIGHT};
  for (const CSize size : kSizes) {
    const CRect area(0, 0, size.cx, size.cy);
    for (const auto axis : axes) {
      const KaRightAngleBendX serialX(area, axis);
      const KaRightAngleBendY serialY(area, axis);
      for (auto& executor : executors().all) {
        const std::string what = SizeName(size) + " axis " + std::to_string(axis) + ", " + executor->name;
        const int before = executor->runs;
        const KaRightAngleBendX x(area, axis, *executor);
        const KaRightAngleBendY y(area, axis, *executor);
        ExpectSameCells(serialX.Buffer.get(), x.Buffer.get(), "bend x " + what);
        ExpectSameCells(serialY.Buffer.get(), y.Buffer.get(), "bend y " + what);
        ExpectUsed(*executor, before, size, what);
      }
    }
  }
  // An unknown corner computes nothing, on any executor: every cell (0, 0).
  const auto unknown = static_cast<KaRightAngleBend::ROTATION_AXIS>(7);
  const KaRightAngleBendX serial(CRect(0, 0, 40, 9), unknown);
  const KaRightAngleBendX parallel(CRect(0, 0, 40, 9), unknown, *executors().all[2]);
  ExpectSameCells(serial.Buffer.get(), parallel.Buffer.get(), "bend x, unknown corner");
}

TEST(ParallelConstruction, DropletAllThirteenFrames) {
  for (const CSize size : kSizes) {
    const CRect area(-7, 11, -7 + size.cx, 11 + size.cy);
    const KaDroplet serial(area);
    for (auto& executor : executors().all) {
      const int before = executor->runs;
      const KaDroplet parallel(area, *executor);
      EXPECT_EQ(parallel.Phase, 0);
      for (int f = 0; f < KaDroplet::kFrameCount; ++f) {
        const std::string what = "droplet " + SizeName(size) + " frame " + std::to_string(f) + ", " + executor->name;
        ASSERT_TRUE(serial.Frames[f] && parallel.Frames[f]) << what;
        EXPECT_EQ(parallel.Frames[f]->Object->Area, area) << what;
        ExpectSameCells(serial.Frames[f]->Object->Buffer.get(), parallel.Frames[f]->Object->Buffer.get(), what);
      }
      ExpectUsed(*executor, before, size, "droplet " + SizeName(size));
    }
  }
}

TEST(ParallelConstruction, LightBulb) {
  struct Light {
    int radius, intensity;
    DWORD color;
  };
  // Bulbs are square, 2 x radius a side: odd and even halves of a chunk.
  const Light lights[] = {{1, 100, 0x00FFFFFF}, {4, 50, 0x000080FF}, {9, 100, 0x00FFFFFF},
                          {50, 73, 0x00123456}, {167, 100, 0x00FF00FF}, {0, 100, 0x00FFFFFF}};
  for (const Light& l : lights) {
    const KaLightBulb serial(CPoint(100, 80), l.radius, l.intensity, l.color);
    for (auto& executor : executors().all) {
      const std::string what = "bulb radius " + std::to_string(l.radius) + ", " + executor->name;
      const int before = executor->runs;
      const KaLightBulb parallel(CPoint(100, 80), l.radius, l.intensity, l.color, *executor);
      EXPECT_EQ(parallel.Area, serial.Area) << what;
      ExpectSameCells(serial.Buffer.get(), parallel.Buffer.get(), what);
      ExpectUsed(*executor, before, CSize(2 * l.radius, 2 * l.radius), what);
    }
  }
}

struct Counter : KaEvent {
  int heard = 0;
  void OnEvent(KaEvent*, int) override { ++heard; }
};

// Refills over the same buffer, edge on included, and one card above the
// 16 MiB from which cells are streamed past the caches.
TEST(ParallelConstruction, ZRotationRefills) {
  std::vector<CSize> sizes(std::begin(kSizes), std::end(kSizes));
  sizes.push_back(CSize(2100, 1101));
  for (const CSize size : sizes) {
    const CRect area(0, 0, size.cx, size.cy);
    for (auto& executor : executors().all) {
      KaZRotation serial(area, 33);
      KaZRotation parallel(area, 33, *executor);
      ExpectSameCells(serial.Buffer.get(), parallel.Buffer.get(), "z-rotation " + SizeName(size) + " at 33");
      Counter counter;
      parallel.AddListener(&counter);
      const PIXEL_OP_BUFFER<CPoint>* buffer = parallel.Buffer.get();
      for (const int angle : {0, 60, 90, 180, -120, 271, 3600}) {
        const std::string what = "z-rotation " + SizeName(size) + " at " + std::to_string(angle) + ", " + executor->name;
        const int before = executor->runs;
        serial.ReCalculate(angle);
        parallel.ReCalculate(angle, *executor);
        ExpectSameCells(serial.Buffer.get(), parallel.Buffer.get(), what);
        ExpectUsed(*executor, before, size, what);
      }
      EXPECT_EQ(parallel.Buffer.get(), buffer) << "refilled in place";
      EXPECT_EQ(counter.heard, 7);
    }
  }
}

// A large effect built away from the frame loop: a worker builds it on a
// pool of its own and hands the finished object over through a future; the
// frame loop's thread then owns it, shares its buffer and plays it.
TEST(ParallelConstruction, BuiltOnAWorkerAndHandedOver) {
  const CRect area(0, 0, 301, 203);
  std::promise<std::unique_ptr<KaDroplet>> droplet;
  std::promise<std::unique_ptr<KaBubble>> bubble;
  auto droplet_ready = droplet.get_future();
  auto bubble_ready = bubble.get_future();
  std::thread worker([&] {
    KaThreadPool pool(4);
    droplet.set_value(std::make_unique<KaDroplet>(area, pool));
    bubble.set_value(std::make_unique<KaBubble>(area, 0.5f, pool));
  });
  std::unique_ptr<KaDroplet> built = droplet_ready.get();
  std::unique_ptr<KaBubble> lens = bubble_ready.get();
  worker.join();

  const KaDroplet serial(area);
  for (int f = 0; f < KaDroplet::kFrameCount; ++f) {
    ExpectSameCells(serial.Frames[f]->Object->Buffer.get(), built->Frames[f]->Object->Buffer.get(),
                    "handed-over droplet, frame " + std::to_string(f));
  }
  ExpectSameCells(KaBubble(area, 0.5f).Buffer.get(), lens->Buffer.get(), "handed-over bubble");

  // Now the frame loop's own: listeners, copies sharing the frames, a replay.
  Counter counter;
  built->AddListener(&counter);
  KaDroplet second(*built);
  EXPECT_EQ(built->Frames[0]->RefCount(), 2);
  built->IncrementPhase();
  built->Restart();
  EXPECT_EQ(counter.heard, 2);
  CPoint a, b;
  ASSERT_EQ(built->Map(160, 101, a), second.Map(160, 101, b));
  EXPECT_EQ(a, b);
}

}  // namespace
