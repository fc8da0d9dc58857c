// Threads: effects built over several cores, a large one built on a worker
// and handed over, and a droplet dropped again without rebuilding it.
#include <future>
#include <memory>
#include <thread>

#include "kafx/kafx.h"

int main() {
  // A pool of 4 threads, the caller's among them. Its workers start on the
  // first construction that uses it and are joined when it goes.
  KaThreadPool pool(4);

  // The same cells as KaBubble(area, 0.5f), computed by the pool.
  const CRect area(0, 0, 640, 480);
  KaBubble lens(area, 0.5f, pool);
  const KaBubble serial(area, 0.5f);
  CPoint a, b;
  const bool same = lens.Map(400, 200, a) && serial.Map(400, 200, b) && a == b;

  // A large effect built away from the frame loop: a worker builds it with
  // a pool of its own (so a frame's work never waits behind it) and hands
  // the finished object over; from then on it is the frame loop's alone.
  std::promise<std::unique_ptr<KaDroplet>> built;
  std::future<std::unique_ptr<KaDroplet>> ready = built.get_future();
  std::thread worker([&built] {
    KaThreadPool background(2);
    built.set_value(std::make_unique<KaDroplet>(CRect(0, 0, 512, 512), background));
  });
  // ... the frame loop goes on painting, and checks ready between frames ...
  std::unique_ptr<KaDroplet> droplet = ready.get();
  worker.join();

  // The drop plays its 13 frames; a new drop starts it again on the same
  // frames, here somewhere else, and a copy is a second drop sharing them.
  for (int k = 0; k < 12; ++k) droplet->IncrementPhase();
  droplet->MoveBy(100, 40, false);
  droplet->Restart();
  KaDroplet second(*droplet);
  const bool replayed = droplet->Phase == 0 && second.Frames[0] == droplet->Frames[0];

  return same && replayed ? 0 : 1;
}
