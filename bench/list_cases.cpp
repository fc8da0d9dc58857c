// Case 9: lists of many small members. N bubbles of 32 x 32 (lens factor
// 0.5) or N light bulbs of radius 16 (a 32 x 32 Area) scattered over
// 1280 x 720, painted through one overlapping list, against the same effects
// painted one by one, each its own Paint (the floor a list should reach).
// Both count N x 32 x 32 pixels a paint, so their ratio is the ratio of
// their times. And UpdateRegions of a list of N moving bubbles: every
// member moves (MoveBy, with its broadcast), then the list's UpdateRegions;
// counted in members a second.
//
// The same lists moving: every member moves a small step of its own every
// frame (MoveBy with its broadcast, then the list's UpdateRegions and one
// Paint), against the same effects moved the same way and painted one by
// one. The overlaps change shape every frame, as in a game's particles.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cases.h"
#include "fixtures.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_list.h"
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/transform_painter.h"
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/transform_list.h"

namespace kafx_bench {
namespace {

constexpr int kWidth = kListWidth, kHeight = kListHeight;
constexpr int kSide = kListSide;
const int kCounts[] = {25, 50, 100, 200, 400};
const int kUpdateCounts[] = {100, 400};

struct BubbleSetup {
  std::vector<std::unique_ptr<KaBubble>> bubbles;
  KaTransformList list;
  std::unique_ptr<KaSurface> source, listTarget, oneTarget;
  // Each implementation has its painter, as each would in its own program.
  KaTransformPainter listPainter, onePainter;
  bool checked = false;
  std::string mismatch;  // the list's paint unlike the per-pixel path

  explicit BubbleSetup(int n) {
    for (const CPoint& corner : ListScatter(n)) {
      bubbles.push_back(std::make_unique<KaBubble>(CRect(corner, CSize(kSide, kSide)), 0.5f));
      list.Add(bubbles.back().get());
    }
    source = MakeSurface(kWidth, kHeight);
    listTarget = MakeSurface(kWidth, kHeight);
    oneTarget = MakeSurface(kWidth, kHeight);
    FillCoded(*source);
  }
};

struct LightSetup {
  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  KaLightingEffectList list;
  std::unique_ptr<KaSurface> listTarget, oneTarget;
  KaLightingPainter listPainter, onePainter;
  bool checked = false;
  std::string mismatch;

  explicit LightSetup(int n) {
    for (const CPoint& corner : ListScatter(n)) {
      const CPoint centre(corner.x + kSide / 2, corner.y + kSide / 2);
      bulbs.push_back(std::make_unique<KaLightBulb>(centre, kSide / 2, 50, 0x00FFFFFF));
      list.Add(bulbs.back().get());
    }
    listTarget = MakeSurface(kWidth, kHeight);
    oneTarget = MakeSurface(kWidth, kHeight);
    FillCoded(*listTarget);
    FillCoded(*oneTarget);
  }
};

template <class Setup>
std::function<Setup&()> Lazy(int n) {
  auto holder = std::make_shared<std::unique_ptr<Setup>>();
  return [holder, n]() -> Setup& {
    if (!*holder) *holder = std::make_unique<Setup>(n);
    return **holder;
  };
}

std::string CountName(int n) { return "N=" + std::to_string(n); }

// The list painted once by a painter of its own against the per-pixel path,
// bit for bit, before the list is timed.
void CheckList(BubbleSetup& s) {
  if (s.checked) return;
  s.checked = true;
  auto fast = MakeSurface(kWidth, kHeight), reference = MakeSurface(kWidth, kHeight);
  KaTransformPainter fastPainter, perPixel(KaTransformPainter::PER_PIXEL);
  (void)fastPainter.Paint(s.list, *s.source, *fast);
  (void)perPixel.Paint(s.list, *s.source, *reference);
  const std::string differs =
      CompareExact(Pixels32(*reference), reference->Pitch() / 4, Pixels32(*fast), fast->Pitch() / 4, kWidth, kHeight);
  if (!differs.empty()) s.mismatch = "painted unlike the per-pixel path: " + differs;
}

void CheckList(LightSetup& s) {
  if (s.checked) return;
  s.checked = true;
  auto fast = MakeSurface(kWidth, kHeight), reference = MakeSurface(kWidth, kHeight);
  FillCoded(*fast);
  FillCoded(*reference);
  KaLightingPainter fastPainter, perPixel(KaLightingPainter::PER_PIXEL);
  (void)fastPainter.Paint(s.list, *fast);
  (void)perPixel.Paint(s.list, *reference);
  const std::string differs =
      CompareExact(Pixels32(*reference), reference->Pitch() / 4, Pixels32(*fast), fast->Pitch() / 4, kWidth, kHeight);
  if (!differs.empty()) s.mismatch = "lit unlike the per-pixel path: " + differs;
}

// A moving crowd's steps: every member moves by its own small step every
// frame (1 or 2 pixels on each axis, each member its own direction) and
// turns back at the scene's edges, so members pass over one another and the
// pieces of their overlaps change shape every frame, never coming back to a
// frame's shapes after a few. Member 1 travels with member 0, on it as in
// the scatter, so the list always overlaps.
class Drift {
 public:
  explicit Drift(int n) : at_(ListScatter(n)) {
    std::uint32_t state = 5171u;
    auto next = [&state] {
      state = state * 1664525u + 1013904223u;
      const int v = int((state >> 8) % 4u);
      return v < 2 ? v - 2 : v - 1;  // -2, -1, 1 or 2
    };
    for (int i = 0; i < n; ++i) {
      const int dx = next();
      step_.emplace_back(dx, next());
    }
  }

  // One frame: move(i, dx, dy) for every member i, in order.
  template <class Move>
  void Advance(Move&& move) {
    for (std::size_t i = 0; i < at_.size(); ++i) {
      CPoint& v = i == 1 ? step_[0] : step_[i];
      if (i != 1) {
        // Member 0 keeps room for member 1 at its lower right.
        const int room = i == 0 && at_.size() > 1 ? kSide / 2 : 0;
        if (at_[i].x + v.x < 0 || at_[i].x + v.x > kWidth - kSide - room) v.x = -v.x;
        if (at_[i].y + v.y < 0 || at_[i].y + v.y > kHeight - kSide - room) v.y = -v.y;
      }
      at_[i].x += v.x;
      at_[i].y += v.y;
      move(i, v.x, v.y);
    }
  }

 private:
  std::vector<CPoint> at_;    // top-left corners now
  std::vector<CPoint> step_;  // each member's step a frame
};

// N effects on case 9's scatter with their drift; listed, they are the
// members of one list, brought up to date after every frame's moves.
template <class Effect, class List>
struct Crowd {
  std::vector<std::unique_ptr<Effect>> members;
  List list;
  Drift drift;
  bool listed;

  template <class Make>
  Crowd(int n, bool inList, Make make) : drift(n), listed(inList) {
    for (const CPoint& corner : ListScatter(n)) {
      members.push_back(make(corner));
      if (listed) list.Add(members.back().get());
    }
  }

  // Every member moved, with its broadcast (which tells the list).
  void Move() {
    drift.Advance([this](std::size_t i, int dx, int dy) { members[i]->MoveBy(dx, dy, false); });
    if (listed) list.UpdateRegions();
  }
};

using BubbleCrowd = Crowd<KaBubble, KaTransformList>;
using LightCrowd = Crowd<KaLightBulb, KaLightingEffectList>;

std::unique_ptr<KaBubble> MakeBubble(const CPoint& corner) {
  return std::make_unique<KaBubble>(CRect(corner, CSize(kSide, kSide)), 0.5f);
}

std::unique_ptr<KaLightBulb> MakeBulb(const CPoint& corner) {
  return std::make_unique<KaLightBulb>(CPoint(corner.x + kSide / 2, corner.y + kSide / 2), kSide / 2, 50,
                                       0x00FFFFFF);
}

// Frames checked against the per-pixel path before a moving list is timed.
constexpr int kCheckedFrames = 4;

struct MovingBubbles {
  // One crowd for each implementation, the same scatter moved the same way.
  BubbleCrowd listed, single;
  std::unique_ptr<KaSurface> source, listTarget, oneTarget;
  KaTransformPainter listPainter, onePainter;
  std::string mismatch;

  explicit MovingBubbles(int n) : listed(n, true, MakeBubble), single(n, false, MakeBubble) {
    source = MakeSurface(kWidth, kHeight);
    listTarget = MakeSurface(kWidth, kHeight);
    oneTarget = MakeSurface(kWidth, kHeight);
    FillCoded(*source);
    // A crowd of its own moved a few frames, each painted by a fresh
    // painter and by the per-pixel path onto targets that keep the earlier
    // frames, bit for bit.
    BubbleCrowd crowd(n, true, MakeBubble);
    auto fast = MakeSurface(kWidth, kHeight), reference = MakeSurface(kWidth, kHeight);
    KaTransformPainter fastPainter, perPixel(KaTransformPainter::PER_PIXEL);
    for (int frame = 0; frame < kCheckedFrames && mismatch.empty(); ++frame) {
      crowd.Move();
      (void)fastPainter.Paint(crowd.list, *source, *fast);
      (void)perPixel.Paint(crowd.list, *source, *reference);
      const std::string differs = CompareExact(Pixels32(*reference), reference->Pitch() / 4, Pixels32(*fast),
                                               fast->Pitch() / 4, kWidth, kHeight);
      if (!differs.empty()) {
        mismatch = "frame " + std::to_string(frame + 1) + " painted unlike the per-pixel path: " + differs;
      }
    }
  }
};

struct MovingLights {
  LightCrowd listed, single;
  std::unique_ptr<KaSurface> listTarget, oneTarget;
  KaLightingPainter listPainter, onePainter;
  std::string mismatch;

  explicit MovingLights(int n) : listed(n, true, MakeBulb), single(n, false, MakeBulb) {
    listTarget = MakeSurface(kWidth, kHeight);
    oneTarget = MakeSurface(kWidth, kHeight);
    FillCoded(*listTarget);
    FillCoded(*oneTarget);
    LightCrowd crowd(n, true, MakeBulb);
    auto fast = MakeSurface(kWidth, kHeight), reference = MakeSurface(kWidth, kHeight);
    FillCoded(*fast);
    FillCoded(*reference);
    KaLightingPainter fastPainter, perPixel(KaLightingPainter::PER_PIXEL);
    for (int frame = 0; frame < kCheckedFrames && mismatch.empty(); ++frame) {
      crowd.Move();
      (void)fastPainter.Paint(crowd.list, *fast);
      (void)perPixel.Paint(crowd.list, *reference);
      const std::string differs = CompareExact(Pixels32(*reference), reference->Pitch() / 4, Pixels32(*fast),
                                               fast->Pitch() / 4, kWidth, kHeight);
      if (!differs.empty()) {
        mismatch = "frame " + std::to_string(frame + 1) + " lit unlike the per-pixel path: " + differs;
      }
    }
  }
};

void RegisterMovingCases() {
  for (int n : kCounts) {
    const std::int64_t pixels = std::int64_t(n) * kSide * kSide;
    auto bubbles = Lazy<MovingBubbles>(n);
    Register("9-list-bubbles-moving", CountName(n), "kafx list", [bubbles, pixels](benchmark::State& state) {
      MovingBubbles& s = bubbles();
      TimeUnlessMismatch(state, s.mismatch, pixels, [&s] {
        s.listed.Move();
        (void)s.listPainter.Paint(s.listed.list, *s.source, *s.listTarget);
      });
    });
    Register("9-list-bubbles-moving", CountName(n), "kafx one by one", [bubbles, pixels](benchmark::State& state) {
      MovingBubbles& s = bubbles();
      TimeUnlessMismatch(state, "", pixels, [&s] {
        s.single.Move();
        for (const auto& bubble : s.single.members) (void)s.onePainter.Paint(*bubble, *s.source, *s.oneTarget);
      });
    });
  }
  for (int n : kCounts) {
    const std::int64_t pixels = std::int64_t(n) * kSide * kSide;
    auto lights = Lazy<MovingLights>(n);
    // Each implementation lights its own target, never restored, as the
    // still lists' rows do.
    Register("9-list-lights-moving", CountName(n), "kafx list", [lights, pixels](benchmark::State& state) {
      MovingLights& s = lights();
      TimeUnlessMismatch(state, s.mismatch, pixels, [&s] {
        s.listed.Move();
        (void)s.listPainter.Paint(s.listed.list, *s.listTarget);
      });
    });
    Register("9-list-lights-moving", CountName(n), "kafx one by one", [lights, pixels](benchmark::State& state) {
      MovingLights& s = lights();
      TimeUnlessMismatch(state, "", pixels, [&s] {
        s.single.Move();
        for (const auto& bulb : s.single.members) (void)s.onePainter.Paint(*bulb, *s.oneTarget);
      });
    });
  }
  Note("case 9 moving: every member steps 1 or 2 pixels on each axis a frame, each its own way, turning back at "
       "the edges; a frame is the moves (MoveBy with its broadcast), the list's UpdateRegions and one Paint, "
       "against the same crowd moved the same way and painted one by one; the list's first " +
       std::to_string(kCheckedFrames) + " frames checked bit for bit against the per-pixel path before timing");
}

}  // namespace

void RegisterListCases() {
  for (int n : kCounts) {
    const std::int64_t pixels = std::int64_t(n) * kSide * kSide;
    auto bubbles = Lazy<BubbleSetup>(n);
    Register("9-list-bubbles", CountName(n), "kafx list", [bubbles, pixels](benchmark::State& state) {
      BubbleSetup& s = bubbles();
      CheckList(s);
      TimeUnlessMismatch(state, s.mismatch, pixels, [&s] { (void)s.listPainter.Paint(s.list, *s.source, *s.listTarget); });
    });
    Register("9-list-bubbles", CountName(n), "kafx one by one", [bubbles, pixels](benchmark::State& state) {
      BubbleSetup& s = bubbles();
      for (auto _ : state) {
        for (const auto& bubble : s.bubbles) (void)s.onePainter.Paint(*bubble, *s.source, *s.oneTarget);
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * pixels);
    });
  }
  for (int n : kCounts) {
    const std::int64_t pixels = std::int64_t(n) * kSide * kSide;
    auto lights = Lazy<LightSetup>(n);
    // As in case 5, a lit target only gets brighter and is not restored
    // between paints: both implementations light their own target as often
    // as they run.
    Register("9-list-lights", CountName(n), "kafx list", [lights, pixels](benchmark::State& state) {
      LightSetup& s = lights();
      CheckList(s);
      TimeUnlessMismatch(state, s.mismatch, pixels, [&s] { (void)s.listPainter.Paint(s.list, *s.listTarget); });
    });
    Register("9-list-lights", CountName(n), "kafx one by one", [lights, pixels](benchmark::State& state) {
      LightSetup& s = lights();
      for (auto _ : state) {
        for (const auto& bulb : s.bulbs) (void)s.onePainter.Paint(*bulb, *s.oneTarget);
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations() * pixels);
    });
  }
  RegisterMovingCases();
  for (int n : kUpdateCounts) {
    Register("9-list-update", CountName(n), "kafx", [n](benchmark::State& state) {
      std::vector<std::unique_ptr<KaBubble>> bubbles;
      KaTransformList list;
      for (const CPoint& corner : ListScatter(n)) {
        bubbles.push_back(std::make_unique<KaBubble>(CRect(corner, CSize(kSide, kSide)), 0.5f));
        list.Add(bubbles.back().get());
      }
      list.UpdateRegions();
      // Back and forth, so the scatter stays as it is.
      int step = 1;
      for (auto _ : state) {
        for (const auto& bubble : bubbles) bubble->MoveBy(3 * step, 2 * step, false);
        list.UpdateRegions();
        step = -step;
        benchmark::DoNotOptimize(list.Disjoint);
      }
      state.SetItemsProcessed(state.iterations() * n);
    });
  }
  Note("case 9: each list's paint checked bit for bit against the painter's per-pixel path before timing");
  Note("case 9: list and one by one both count N x 32 x 32 pixels a paint (overlaps included), so their ratio is "
       "that of their times; 9-list-update counts millions of members moved and updated a second, not pixels");
  Note("case 9: 9-list-update reads Disjoint after each update, not Uncovered, which a list assembles when it is "
       "first read (painters never read it)");
}

}  // namespace kafx_bench
