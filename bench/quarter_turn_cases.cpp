// Case 3: quarter turns. RotateAndCopy90 turns a W x H rectangle of a
// device context clockwise into an H x W block beside it; pixman does the
// same with a 90-degree nearest transform (one of its fast paths) from the
// source block into a separate destination. The painter's quarter turn is a
// KaRotation of 90 degrees about the area's centre, against pixman's same
// turn about the same centre (checked as in case 2: the source pixel each
// output pixel names).

#include <memory>

#include "cases.h"
#include "fixtures.h"
#include "paint_shim.h"
#include "kafx/platform/device_context.h"
#include "kafx/tools/primitives.h"
#include "kafx/transforms/rotation.h"

#ifdef KAFX_BENCH_PIXMAN
#include <pixman.h>
#endif

namespace kafx_bench {
namespace {

// One surface W + H wide and W high (W >= H here): the source block at the
// left, the turned block at columns W to W + H - 1.
struct QuarterTurnSetup {
  std::unique_ptr<KaSurface> kafxSurface, peerSurface;
  HDC dc = nullptr;
  bool turned = false, pixmanChecked = false;
  std::string pixmanMismatch;
  ~QuarterTurnSetup() {
    if (dc) DeleteDC(dc);
  }
};

std::shared_ptr<QuarterTurnSetup> MakeSetup(const AreaSize& size) {
  auto s = std::make_shared<QuarterTurnSetup>();
  const int width = size.width + size.height, height = size.width;
  s->kafxSurface = MakeSurface(width, height);
  s->peerSurface = MakeSurface(width, height);
  for (KaSurface* surface : {s->kafxSurface.get(), s->peerSurface.get()}) {
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) Pixels32(*surface, y)[x] = CodedPixel(x, y);
    }
  }
  s->dc = CreateSurfaceDC(s->kafxSurface.get());
  return s;
}

struct PainterTurn {
  std::unique_ptr<KaRotation> rotation;
  std::unique_ptr<KaSurface> source, kafxTarget, peerTarget;
  bool checked = false;
  std::string mismatch;
};

void RegisterPainterTurn(const AreaSize& size) {
  auto holder = std::make_shared<std::shared_ptr<PainterTurn>>();
  auto get = [holder, size]() -> PainterTurn& {
    if (!*holder) {
      auto s = std::make_shared<PainterTurn>();
      s->rotation = std::make_unique<KaRotation>(CRect(0, 0, size.width, size.height), 90);
      s->rotation->CenterAxis();
      s->source = MakeSurface(size.width, size.height);
      s->kafxTarget = MakeSurface(size.width, size.height);
      s->peerTarget = MakeSurface(size.width, size.height);
      FillCoded(*s->source);
      PaintTransform(*s->rotation, *s->source, *s->kafxTarget);
      *holder = s;
    }
    return **holder;
  };
  Register("3-quarter-turn-painter", size.Name(), "kafx painter KaRotation", [get, size](benchmark::State& state) {
    PainterTurn& s = get();
    for (auto _ : state) {
      PaintTransform(*s.rotation, *s.source, *s.kafxTarget);
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * size.Pixels());
  });
#ifdef KAFX_BENCH_PIXMAN
  Register("3-quarter-turn-painter", size.Name(), "pixman", [get, size](benchmark::State& state) {
    PainterTurn& s = get();
    const KaRotation& r = *s.rotation;
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_x8r8g8b8, size.width, size.height,
                                                    Pixels32(*s.source), s.source->Pitch());
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_x8r8g8b8, size.width, size.height,
                                                  Pixels32(*s.peerTarget), s.peerTarget->Pitch());
    // The turn about the axis, which pixman sees half a pixel on; whole
    // entries, so that pixman takes its quarter-turn path.
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = 0;
    t.matrix[0][1] = -pixman_fixed_1;
    t.matrix[1][0] = pixman_fixed_1;
    t.matrix[1][1] = 0;
    t.matrix[0][2] = pixman_double_to_fixed((r.AxisX + 0.5) + (r.AxisY + 0.5));
    t.matrix[1][2] = pixman_double_to_fixed((r.AxisY + 0.5) - (r.AxisX + 0.5));
    pixman_image_set_transform(from, &t);
    pixman_image_set_filter(from, PIXMAN_FILTER_NEAREST, nullptr, 0);
    auto composite = [&] {
      pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, size.width, size.height);
    };
    if (!s.checked) {
      // A target cleared for both: pixman writes 0 where there is no source.
      auto cleared = MakeSurface(size.width, size.height);
      PaintTransform(*s.rotation, *s.source, *cleared);
      Clear(*s.peerTarget);
      composite();
      const Agreement a = CompareCoded(Pixels32(*cleared), cleared->Pitch() / 4, Pixels32(*s.peerTarget),
                                       s.peerTarget->Pitch() / 4, size.width, size.height, 1);
      Note("case 3: pixman's turn about the centre against the painter's at " + size.Name() + ": " + a.Describe());
      if (double(a.same + a.near) / double(a.same + a.near + a.other) < 0.995) {
        s.mismatch = "pixman does not turn as kafx does: " + a.Describe();
      }
      s.checked = true;
    }
    TimeUnlessMismatch(state, s.mismatch, size.Pixels(), composite);
    pixman_image_unref(from);
    pixman_image_unref(to);
  });
#endif
  RegisterMemcpy("3-quarter-turn-painter", size.Name(), std::size_t(size.Pixels()) * 4, size.Pixels());
}

}  // namespace

void RegisterQuarterTurnCases() {
  // Beyond the common sizes, square blocks whose rows lie a power of two
  // bytes apart (1024 and 2048, on the same cache sets) beside one whose
  // rows do not (1000), for RotateAndCopy90 only.
  std::vector<AreaSize> sizes = AreaSizes();
  for (int side : {1000, 1024, 2048}) sizes.push_back({side, side});
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const AreaSize& size = sizes[i];
    auto holder = std::make_shared<std::shared_ptr<QuarterTurnSetup>>();
    auto get = [holder, size]() -> QuarterTurnSetup& {
      if (!*holder) *holder = MakeSetup(size);
      return **holder;
    };
    const CRect source(0, 0, size.width, size.height);
    // x = H puts the turned block's first column at W.
    const unsigned x = unsigned(size.height);
    Register("3-quarter-turn", size.Name(), "kafx RotateAndCopy90", [get, size, source, x](benchmark::State& state) {
      QuarterTurnSetup& s = get();
      for (auto _ : state) {
        RotateAndCopy90(s.dc, source, x, 0);
        benchmark::ClobberMemory();
      }
      s.turned = true;
      state.SetItemsProcessed(state.iterations() * size.Pixels());
    });
#ifdef KAFX_BENCH_PIXMAN
    Register("3-quarter-turn", size.Name(), "pixman", [get, size, source, x](benchmark::State& state) {
      QuarterTurnSetup& s = get();
      const std::ptrdiff_t pitch = s.peerSurface->Pitch();
      pixman_image_t* from = pixman_image_create_bits(PIXMAN_x8r8g8b8, size.width, size.height,
                                                      Pixels32(*s.peerSurface), int(pitch));
      pixman_image_t* to = pixman_image_create_bits(PIXMAN_x8r8g8b8, size.height, size.width,
                                                    Pixels32(*s.peerSurface) + size.width, int(pitch));
      // Destination (u, v) shows source (v, H - 1 - u); at pixel centres
      // source = (v + 0.5, H - (u + 0.5)).
      pixman_transform_t t;
      pixman_transform_init_identity(&t);
      t.matrix[0][0] = 0;
      t.matrix[0][1] = pixman_fixed_1;
      t.matrix[1][0] = -pixman_fixed_1;
      t.matrix[1][1] = 0;
      t.matrix[1][2] = pixman_int_to_fixed(size.height);
      pixman_image_set_transform(from, &t);
      pixman_image_set_filter(from, PIXMAN_FILTER_NEAREST, nullptr, 0);
      auto composite = [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, size.height, size.width);
      };
      if (!s.pixmanChecked) {
        if (!s.turned) RotateAndCopy90(s.dc, source, x, 0);
        composite();
        // The x byte is not a colour: pixman may copy it, kafx writes 0.
        s.pixmanMismatch = CompareExact(Pixels32(*s.kafxSurface) + size.width, s.kafxSurface->Pitch() / 4,
                                        Pixels32(*s.peerSurface) + size.width, pitch / 4, size.height, size.width,
                                        0x00FFFFFF);
        s.pixmanChecked = true;
      }
      TimeUnlessMismatch(state, s.pixmanMismatch, size.Pixels(), composite);
      pixman_image_unref(from);
      pixman_image_unref(to);
    });
#endif
    RegisterMemcpy("3-quarter-turn", size.Name(), std::size_t(size.Pixels()) * 4, size.Pixels());
    if (i < AreaSizes().size()) RegisterPainterTurn(size);
  }
#ifdef KAFX_BENCH_PIXMAN
  Note("case 3: pixman's turned block checked bit for bit (red, green, blue) against RotateAndCopy90's");
#endif
}

}  // namespace kafx_bench
