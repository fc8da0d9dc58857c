#pragma once

// Painters that share their pixel work among threads, kept beside a serial
// painter across the same paints: after each serial paint every twin (on
// pools of 1, 2, 3 and 8 threads) paints the same effect over a copy of the
// target as it was before, and must answer alike, count alike in every
// field of its stats and leave the same image. The scenes of the painter
// tests go through this, so every one of them is painted threaded too (and
// under ThreadSanitizer in CI).

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "kafx/paint/paint_stats.h"
#include "kafx/platform/surface.h"
#include "kafx/platform/thread_pool.h"
#include "paint/surfaces.h"
#include "support/eager_pool.h"

namespace paint_test {

constexpr int kTwinThreads[] = {1, 2, 3, 8};
constexpr int kTwins = 4;

inline EagerPool& TwinPool(int k) {
  static EagerPool pools[kTwins] = {EagerPool(kTwinThreads[0]), EagerPool(kTwinThreads[1]),
                                    EagerPool(kTwinThreads[2]), EagerPool(kTwinThreads[3])};
  return pools[k];
}

inline testing::AssertionResult SameStats(const KaPaintStats& a, const KaPaintStats& b) {
  if (a.Spanned == b.Spanned && a.Tabled == b.Tabled && a.Rows == b.Rows && a.Copied == b.Copied &&
      a.Mapped == b.Mapped && a.Sourceless == b.Sourceless) {
    return testing::AssertionSuccess();
  }
  auto text = [](const KaPaintStats& s) {
    return "spanned " + std::to_string(s.Spanned) + ", tabled " + std::to_string(s.Tabled) + ", rows " +
           std::to_string(s.Rows) + ", copied " + std::to_string(s.Copied) + ", mapped " + std::to_string(s.Mapped) +
           ", sourceless " + std::to_string(s.Sourceless);
  };
  return testing::AssertionFailure() << "stats " << text(a) << " against " << text(b);
}

// The same pixels (and palette) in to as in from, allocating to when its
// shape differs.
inline void CopySurface(const KaSurface& from, KaSurface& to) {
  if (to.Width() != from.Width() || to.Height() != from.Height() || to.Format() != from.Format()) {
    to.Allocate(from.Width(), from.Height(), from.Format());
  }
  CopyPixels(from, to);
}

template <class Painter>
class ThreadedTwins {
 public:
  ThreadedTwins() {
    for (int k = 0; k < kTwins; ++k) twins_[k].SetExecutor(&TwinPool(k));
  }

  // Mirrors a budget given to the serial painter.
  void SetKeptBudget(std::size_t bytes) {
    for (Painter& p : twins_) p.SetKeptBudget(bytes);
  }

  // Keeps before, the target as the serial painter is about to find it.
  void Before(const KaSurface& target) { CopySurface(target, before_); }

  // paint(painter, target) paints as the serial painter just did, which
  // answered done and left after.
  template <class PaintWith>
  testing::AssertionResult Check(const Painter& serial, bool done, const KaSurface& after, PaintWith&& paint) {
    for (int k = 0; k < kTwins; ++k) {
      Painter& twin = twins_[k];
      twin.Path = serial.Path;
      CopySurface(before_, targets_[k]);
      const bool twinDone = paint(twin, targets_[k]);
      const std::string who = std::to_string(kTwinThreads[k]) + " threads: ";
      if (twinDone != done) return testing::AssertionFailure() << who << "answered " << twinDone;
      const testing::AssertionResult stats = SameStats(twin.LastPaint(), serial.LastPaint());
      if (!stats) return testing::AssertionFailure() << who << stats.message();
      const testing::AssertionResult image = SameImage(after, targets_[k]);
      if (!image) return testing::AssertionFailure() << who << image.message();
    }
    return testing::AssertionSuccess();
  }

 private:
  Painter twins_[kTwins];
  KaSurface targets_[kTwins];
  KaSurface before_;
};

}  // namespace paint_test
