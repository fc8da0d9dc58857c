// Events, rectangles and regions, rounding, the stopwatch.
#include <cstdio>

#include "kafx/kafx.h"

// A listener: hears every broadcast of the objects it is registered on.
struct Counter : KaEvent {
  int heard = 0;
  void OnEvent(KaEvent* sender, int code) override {
    (void)sender;
    if (code == 0) ++heard;  // 0: "my output or my area changed"
  }
};

DWORD g_now = 1000;

int main() {
  KaEvent effect;
  Counter app;
  effect.AddListener(&app);
  effect.Broadcast(0);  // synchronous: app has heard it on return
  const bool heard = app.heard == 1;

  // A rectangle minus another: disjoint rectangles (top, bottom, left, right).
  const KaRect square(0, 0, 10, 10);
  const LIST<KaRect> ring = square.Subtract(KaRect(2, 2, 8, 8));
  const bool four = ring.GetCount() == 4;

  // A region minus a rectangle; regions answer overlap and containment.
  const KaRegion region = KaRegion(square.Subtract(KaRect())) - KaRect(0, 0, 5, 10);
  const bool right = region.Contains(CPoint(7, 3)) && !region.Contains(CPoint(2, 3));

  // Computed coordinates become ints through round and truncate: halves away
  // from zero, and saturation instead of undefined behaviour.
  const bool rounding = kafx::round(2.5) == 3 && kafx::round(-0.5) == -1 && kafx::truncate(-2.7) == -2 &&
                        kafx::round(1e300) == 2147483647 && ACosB(1000, 120) == -500;

  // The stopwatch reads the tick source.
  KaSetTickSource([] { return g_now; });
  KaTickCount watch;
  g_now += 30;
  const bool elapsed = watch.Elapsed() == 30 && !watch.HasElapsed(40);
  KaSetTickSource(nullptr);

  const bool ext = ExtractFileExt("photos/cat.PNG").equi(".png");
  std::printf("ring of %d rectangles\n", ring.GetCount());
  return heard && four && right && rounding && elapsed && ext ? 0 : 1;
}
