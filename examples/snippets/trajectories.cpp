// Trajectories sampled once per frame, on a clock the program drives.
#include <cstdio>

#include "kafx/kafx.h"

DWORD g_now = 0;

int main() {
  KaSetTickSource([] { return g_now; });

  // Constant speed from (0, 0) to (100, 50) in 1000 ms.
  KaStraightLine line(CPoint(0, 0), CPoint(100, 50), 1000);
  line.StartMoving(0);  // the time origin is now
  g_now += 500;
  const bool half = line.CurrentPosition() == CPoint(50, 25);
  g_now += 500;
  const bool end = line.CurrentPosition() == CPoint(100, 50) && !line.IsMoving();

  // An ellipse of radii 100 and 50 round (200, 200), once every 4000 ms.
  KaOrbit orbit(100, 50, 0, CPoint(200, 200), 4000, 0);
  const bool start = orbit.PositionAt(0) == CPoint(300, 200) && orbit.PositionAt(2000) == CPoint(100, 200);

  // A drop bouncing on a springy floor, one step per call: 20 ms frames.
  KaBounceDrop drop(1000, 400, 100, 0.1f, 3000);
  drop.SetPosition(CPoint(50, 0));
  drop.StartMoving(0);
  CPoint p;
  for (int frame = 0; frame < 151; ++frame) {
    g_now += 20;
    p = drop.CurrentPosition();
  }
  const bool rest = p == CPoint(50, 100) && !drop.IsMoving();  // on the floor after 3000 ms

  KaSetTickSource(nullptr);
  std::printf("line end (%d, %d), drop at rest (%d, %d)\n", line.To.x, line.To.y, p.x, p.y);
  return half && end && start && rest ? 0 : 1;
}
