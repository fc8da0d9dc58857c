// Quick start: a transform list of two identities. Move a member, hear the
// events, bring the regions up to date and ask a few Map questions.

#include <cstdio>

#include "kafx/kafx.h"

namespace {

// The application's side of the events: it learns what to repaint.
struct Repaint : KaEvent {
  void OnEvent(KaEvent* sender, int code) override {
    std::printf("event: code %d from %p\n", code, static_cast<void*>(sender));
  }
};

void PrintRegion(const char* name, const KaRegion& region) {
  std::printf("%s:", name);
  for (const KaRect& r : region) std::printf(" (%d, %d, %d, %d)", r.left, r.top, r.right, r.bottom);
  std::printf("%s\n", region.IsEmpty() ? " empty" : "");
}

}  // namespace

int main() {
  KaIdentity left(CRect(0, 0, 10, 10));
  KaIdentity right(CRect(20, 0, 30, 10));

  KaTransformList list;
  list.Add(&left);
  list.Add(&right);

  Repaint app;
  list.AddListener(&app);

  list.UpdateRegions();
  std::printf("list area (%d, %d, %d, %d), disjoint %s\n", list.Area.left, list.Area.top,
              list.Area.right, list.Area.bottom, list.Disjoint ? "yes" : "no");
  PrintRegion("covered", list.Covered);
  PrintRegion("uncovered", list.Uncovered);

  // A member moves: it broadcasts, the list hears it and passes it on.
  right.MoveBy(-15, 5, false);
  std::printf("area changed: %s\n", list.AreaChanged ? "yes" : "no");
  list.UpdateRegions();
  std::printf("list area (%d, %d, %d, %d), disjoint %s\n", list.Area.left, list.Area.top,
              list.Area.right, list.Area.bottom, list.Disjoint ? "yes" : "no");
  PrintRegion("covered", list.Covered);
  PrintRegion("uncovered", list.Uncovered);

  list.BeginPaint();
  const CPoint probes[] = {CPoint(3, 4), CPoint(7, 7), CPoint(40, 40)};
  for (const CPoint& p : probes) {
    CPoint source;
    const bool mapped = list.Map(p.x, p.y, source);
    std::printf("Map(%d, %d) -> %s (%d, %d)\n", p.x, p.y, mapped ? "true" : "false", source.x, source.y);
  }
  list.EndPaint();
  return 0;
}
