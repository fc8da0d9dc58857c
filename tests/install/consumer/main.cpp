// Uses the library from outside: application classes derived from kafx's,
// events, lists, buffers, the stopwatch and the helpers, all through the
// shared library. Exits non-zero on the first wrong answer.

#include <cstdio>
#include <vector>

#include "kafx/kafx.h"

// Built with -std=c++20 through pkg-config, which must not force C++17.
#if defined(KAFX_CONSUMER_EXPECTS_CXX20)
#include <span>
static_assert(__cplusplus >= 202002L, "pkg-config --cflags kafx overrode the standard");
#endif

#if defined(KAFX_PACKAGE_VERSION_MAJOR)
static_assert(KAFX_VERSION_MAJOR == KAFX_PACKAGE_VERSION_MAJOR && KAFX_VERSION_MINOR == KAFX_PACKAGE_VERSION_MINOR &&
                  KAFX_VERSION_PATCH == KAFX_PACKAGE_VERSION_PATCH,
              "the version header and the CMake package disagree");
#endif
static_assert(KAFX_VERSION == KAFX_VERSION_OF(KAFX_VERSION_MAJOR, KAFX_VERSION_MINOR, KAFX_VERSION_PATCH),
              "KAFX_VERSION is the three parts as one number");

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "consumer: FAILED %s\n", what);
  ++failures;
}

// The application hears changes.
struct Repaint : KaEvent {
  int heard = 0;
  void OnEvent(KaEvent*, int code) override { heard += code == 0; }
};

// A transform defined by the application: the library's list must see it as one.
struct Mirror : KaTransform {
  explicit Mirror(const CRect& area) : PIXEL_OP<CPoint>(area) {}
  bool Map(int x, int y, CPoint& source) const override {
    source = CPoint(Area.right - 1 - (x - Area.left), y);
    return true;
  }
};

// A buffered transform defined by the application: each pixel shows its right neighbour.
struct ShiftLeft : KaBufferedTransform {
  explicit ShiftLeft(const CRect& area) : PIXEL_OP<CPoint>(area) {
    if (!CreateBuffer()) return;
    for (int i = 0; i < Buffer->cx; ++i) {
      for (int j = 0; j < Buffer->cy; ++j) Buffer->Columns[i][j] = CPoint(i + 1, j);
    }
  }
};

// A pixel operation that is no transform.
struct Plain : PIXEL_OP<CPoint> {
  explicit Plain(const CRect& area) : PIXEL_OP<CPoint>(area) {}
};

DWORD BeforeWrap() { return 4294967290u; }
DWORD AfterWrap() { return 10u; }

}  // namespace

int main(int argc, char** argv) {
  KaIdentity identity(CRect(0, 0, 10, 10));
  Mirror mirror(CRect(20, 0, 30, 10));
  ShiftLeft shift(CRect(40, 0, 44, 2));
  KaTransformList list;
  Check(list.Add(&identity) && list.Add(&mirror) && list.Add(&shift), "adding members");

  Repaint app;
  list.AddListener(&app);
  mirror.MoveBy(1, 0, false);
  Check(app.heard == 1 && list.AreaChanged, "a member's change reaches the application");

  list.UpdateRegions();
  Check(list.Area == KaRect(0, 0, 44, 10) && list.Disjoint, "list regions");

  list.BeginPaint();
  CPoint p;
  Check(list.Map(21, 5, p) && p == CPoint(30, 5), "Map through an application transform");
  Check(list.Map(40, 1, p) && p == CPoint(41, 1), "Map through an application buffered transform");
  Check(!list.Map(43, 1, p), "a cell without source");
  Check(list.Map(5, 5, p) && p == CPoint(5, 5), "Map through the identity");
  list.EndPaint();

  const CPoint* column = nullptr;
  CPoint origin;
  Check(list.GetColumn(41, 0, 2, column, origin) && column[1] + origin == CPoint(42, 1), "GetColumn");

  Plain plain(CRect(100, 100, 101, 101));
  KaTransformList other;
  other.Add(&plain);
  Check(!other.Map(100, 100, p), "a member that is no transform");
  PIXEL_OP<CPoint>* op = &list;
  Check(dynamic_cast<PIXEL_OP_LIST<CPoint>*>(op) == &list, "checked cast of a library object");
  Check(dynamic_cast<KaTransform*>(static_cast<PIXEL_OP<CPoint>*>(&plain)) == nullptr, "checked cast of a non-transform");

  ShiftLeft copy(shift);
  Check(copy.Buffer.get() == shift.Buffer.get() && shift.Buffer->RefCount() == 2, "shared buffer");

  KaSetTickSource(&BeforeWrap);
  KaTickCount watch;
  KaSetTickSource(&AfterWrap);
  Check(watch.Elapsed() == 16u, "stopwatch across the wrap");
  KaSetTickSource(nullptr);

  Check(kafx::round(-2.5) == -3 && kafx::truncate(-2.7) == -2, "rounding");
  Check(ACosB(1000, 120) == -500 && CountBits(0xF0F0u) == 8, "ACosB and CountBits");
  Check(ExtractFileExt("Sky.PNG").equi(".png"), "file extensions");
  KaRegion region;
  region.AddTail(KaRect(0, 0, 10, 10));
  Check((region - KaRect(0, 0, 5, 10)).GetCount() == 1 && region.Intersects(KaRect(9, 9, 12, 12)), "regions");

  // A picture across the boundary: a surface saved, loaded, and (given a
  // path) left there as the photo for the README's program.
  KaSurface picture;
  Check(picture.Allocate(64, 48, KaSurface::RGB_32), "a surface");
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) picture.SetColor(x, y, KaColorFromRGB(BYTE(x * 4), BYTE(y * 5), 128));
  }
  std::vector<unsigned char> png;
  KaSurface loaded;
  KaImageError error;
  Check(KaEncodePng(picture, png, &error) && KaLoadImageFromMemory(png.data(), png.size(), loaded, &error) &&
            loaded.GetColor(10, 20) == picture.GetColor(10, 20),
        "a PNG saved and loaded");
  Check(!KaLoadImage("/nonexistent/photo.png", loaded, &error) && error.Code == KaImageError::NOT_FOUND,
        "a missing file");
  if (argc > 1) Check(KaSavePng(argv[1], picture, &error), "the photo written");

  if (failures != 0) return 1;
  std::puts("consumer: all checks passed");
  return 0;
}
