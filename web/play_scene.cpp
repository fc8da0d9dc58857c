#include "play_scene.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "scene.h"

namespace {

// The scene's own clock: water and trajectories read the time the page
// painted for, so a replay paints the same frames wherever it runs.
std::uint32_t g_now = 0;
DWORD ReadPlayClock() { return g_now; }

constexpr DWORD kOpaque = 0xFF000000;

// A word of a kafx RGB_32 surface (bytes b, g, r) in canvas order (bytes r,
// g, b, a), and back: red and blue change places.
DWORD Exchanged(DWORD word) { return (word & 0xFF00FF00) | (word & 0xFF) << 16 | (word >> 16 & 0xFF); }

// A light's colour (0x00BBGGRR) for a canvas-order surface.
DWORD LightColor(DWORD color) { return Exchanged(color) & 0x00FFFFFF; }

void ToCanvasOrder(KaSurface& s) {
  for (int y = 0; y < s.Height(); ++y) {
    auto* row = reinterpret_cast<DWORD*>(s.Row(y));
    for (int x = 0; x < s.Width(); ++x) row[x] = Exchanged(row[x]) | kOpaque;
  }
}

bool CopyPixels(const KaSurface& from, KaSurface& to) {
  if (to.Width() != from.Width() || to.Height() != from.Height()) {
    if (!to.Allocate(from.Width(), from.Height(), KaSurface::RGB_32)) return false;
  }
  const std::size_t row = std::size_t(from.Width()) * 4;
  // One copy when both are rows back to back: in WebAssembly every large
  // copy is a call out to the engine (about a tenth of a frame's time when
  // made row by row at 640 x 480).
  if (from.Pitch() == to.Pitch() && std::size_t(from.Pitch()) == row) {
    std::memcpy(to.Bits(), from.Bits(), row * std::size_t(from.Height()));
    return true;
  }
  for (int y = 0; y < from.Height(); ++y) std::memcpy(to.Row(y), from.Row(y), row);
  return true;
}

// Every channel to 40 percent, truncated, alpha kept.
void MakeDusk(const KaSurface& from, KaSurface& to) {
  if (!CopyPixels(from, to)) return;
  for (int y = 0; y < to.Height(); ++y) {
    auto* row = reinterpret_cast<DWORD*>(to.Row(y));
    for (int x = 0; x < to.Width(); ++x) {
      const DWORD w = row[x];
      row[x] = (w & kOpaque) | ((w >> 16 & 0xFF) * 2 / 5) << 16 | ((w >> 8 & 0xFF) * 2 / 5) << 8 | (w & 0xFF) * 2 / 5;
    }
  }
}

CRect Around(int x, int y, int width, int height) {
  return CRect(x - width / 2, y - height / 2, x - width / 2 + width, y - height / 2 + height);
}

}  // namespace

// The effects of one choice. Transforms are painted from the picture into
// the frame in order, then the lights over the frame; movable ones follow
// the pointer.
struct PlayScene::Effects {
  std::vector<std::unique_ptr<KaTransform>> owned;
  std::vector<std::unique_ptr<KaLightBulb>> bulbs;
  std::unique_ptr<KaTransformList> list;
  std::unique_ptr<KaLightingEffectList> lights;

  KaTransform* painted = nullptr;         // what the transform painter paints
  std::vector<PIXEL_OP<CPoint>*> moving;  // transforms that follow the pointer
  std::vector<KaLightBulb*> movingLights;

  KaRotation* rotation = nullptr;  // turned by the clock
  KaZRotation* card = nullptr;
  KaWater* water = nullptr;
  KaDroplet* droplet = nullptr;
  std::unique_ptr<KaRotation> sails;  // the default scene's turning sprite, over the hub
  CPoint sailsAt;                     // where the sprite's top-left pixel is placed
  int cardAngle = -1;
  std::uint32_t start = 0;  // when the droplet started
  bool dusk = false;

  template <class T>
  T* Own(std::unique_ptr<T> t) {
    T* raw = t.get();
    owned.push_back(std::move(t));
    return raw;
  }
  KaLightBulb* Bulb(const CPoint& centre, int radius, int intensity, DWORD color) {
    bulbs.push_back(std::make_unique<KaLightBulb>(centre, radius, intensity, LightColor(color)));
    return bulbs.back().get();
  }
};

PlayScene::PlayScene() { KaSetTickSource(&ReadPlayClock); }

PlayScene::~PlayScene() = default;

bool PlayScene::TakePicture(KaSurface& picture) {
  KaSurface frame;
  if (!frame.Allocate(picture.Width(), picture.Height(), KaSurface::RGB_32)) return false;
  picture_ = std::move(picture);
  frame_ = std::move(frame);
  dusk_.Release();
  bare_.Release();
  x_ = picture_.Width() / 2;
  y_ = picture_.Height() / 2;
  effects_.reset();
  painter_.Forget();
  return true;
}

bool PlayScene::UseLandscape() {
  KaSurface landscape, bare;
  if (!MakeLandscape(landscape)) return false;
  const SceneLayout layout(landscape);
  KaSurface sails;
  if (!MakeSails(sails, layout.sailsSide) || !CopyPixels(landscape, bare) ||
      !KaBlitKeyed(sails, CRect(0, 0, sails.Width(), sails.Height()), landscape, layout.hub.x - sails.Width() / 2,
                   layout.hub.y - sails.Height() / 2, kKey)) {
    return false;
  }
  ToCanvasOrder(landscape);
  ToCanvasOrder(bare);
  if (!TakePicture(landscape)) return false;
  bare_ = std::move(bare);
  return true;
}

bool PlayScene::UsePicture(const std::uint8_t* rgba, int width, int height) {
  if (!rgba || width < 1 || height < 1 || width > kPlayMaxWidth || height > kPlayMaxHeight) return false;
  KaSurface picture;
  if (!picture.Allocate(width, height, KaSurface::RGB_32)) return false;
  for (int y = 0; y < height; ++y) {
    std::memcpy(picture.Row(y), rgba + std::size_t(y) * std::size_t(width) * 4, std::size_t(width) * 4);
    auto* row = reinterpret_cast<DWORD*>(picture.Row(y));
    for (int x = 0; x < width; ++x) row[x] |= kOpaque;
  }
  return TakePicture(picture);
}

void PlayScene::Configure(const PlaySettings& wanted, std::uint32_t now) {
  if (picture_.IsEmpty()) return;
  g_now = now;
  PlaySettings s = wanted;
  s.size = std::clamp(s.size, 8, std::max(8, std::min(picture_.Width(), picture_.Height())));
  s.amount = std::clamp(s.amount, 0, 150);
  s.speed = std::clamp(s.speed, 0, 360);
  settings_ = s;
  // The painter's tables belong to the effects going now.
  effects_.reset();
  painter_.Forget();
  painter_.Sampling = s.smooth ? KaTransformPainter::SMOOTH : KaTransformPainter::NEAREST;

  // Effects, lists and their tables are made here; memory running out
  // leaves the scene without an effect, and Paint answers false.
  try {
    auto e = std::make_unique<Effects>();
    e->start = now;
    const int w = picture_.Width(), h = picture_.Height();
    const int side = s.size;
    const CRect square = Around(x_, y_, side, side);
    switch (s.effect) {
      case PlayEffect::kScene:
      default: {
        const SceneLayout at(picture_);
        e->water = e->Own(std::make_unique<KaWater>(at.lake, 40));
        auto* bubble = e->Own(std::make_unique<KaBubble>(square, 0.5f));
        e->list = std::make_unique<KaTransformList>();
        e->list->Add(e->water);
        e->list->Add(bubble);
        e->painted = e->list.get();
        e->moving.push_back(bubble);
        if (sails_.IsEmpty() && MakeSails(sails_, at.sailsSide)) ToCanvasOrder(sails_);
        if (!sails_.IsEmpty()) {
          // Placed with its middle on the hub and turned about it.
          e->sailsAt = CPoint(at.hub.x - sails_.Width() / 2, at.hub.y - sails_.Height() / 2);
          e->sails = std::make_unique<KaRotation>(
              CRect(e->sailsAt.x, e->sailsAt.y, e->sailsAt.x + sails_.Width(), e->sailsAt.y + sails_.Height()), 0);
          e->sails->CenterAxis();
        }
        e->lights = std::make_unique<KaLightingEffectList>();
        e->lights->Add(e->Bulb(at.window, h / 4, 60, 0x0060C0FF));
        e->lights->Add(e->Bulb(CPoint(w * 4 / 5, h / 5), h / 5, 50, 0x00FFE0C0));
        break;
      }
      case PlayEffect::kRotation:
        e->rotation = e->Own(std::make_unique<KaRotation>(square, 0));
        e->rotation->CenterAxis();
        e->painted = e->rotation;
        e->moving.push_back(e->rotation);
        break;
      case PlayEffect::kZRotation:
        e->card = e->Own(std::make_unique<KaZRotation>(Around(x_, y_, side, side * 2 / 3), 0));
        e->cardAngle = 0;
        e->painted = e->card;
        e->moving.push_back(e->card);
        break;
      case PlayEffect::kBubble:
        e->painted = e->Own(std::make_unique<KaBubble>(square, std::max(1, s.amount) / 100.0f));
        e->moving.push_back(e->painted);
        break;
      case PlayEffect::kBends: {
        // amount picks one of the eight: X or Y, then the corner.
        const int which = s.amount % 8;
        const auto axis = static_cast<KaRightAngleBend::ROTATION_AXIS>(which % 4);
        if (which < 4) {
          e->painted = e->Own(std::make_unique<KaRightAngleBendX>(square, axis));
        } else {
          e->painted = e->Own(std::make_unique<KaRightAngleBendY>(square, axis));
        }
        e->moving.push_back(e->painted);
        break;
      }
      case PlayEffect::kWater:
        e->water = e->Own(std::make_unique<KaWater>(CRect(0, y_ - side / 2, w, y_ - side / 2 + side),
                                                    DWORD(std::max(10, s.speed))));
        e->painted = e->water;
        e->moving.push_back(e->water);
        break;
      case PlayEffect::kDroplet:
        e->droplet = e->Own(std::make_unique<KaDroplet>(square));
        e->painted = e->droplet;
        e->moving.push_back(e->droplet);
        break;
      case PlayEffect::kLights: {
        e->dusk = true;
        e->lights = std::make_unique<KaLightingEffectList>();
        const DWORD colors[3] = {0x0060C0FF, 0x00FFFFFF, 0x00FF8040};
        for (int k = 0; k < 3; ++k) {
          const int dx = (k - 1) * side / 3, dy = k == 1 ? -side / 4 : side / 8;
          KaLightBulb* bulb = e->Bulb(CPoint(x_ + dx, y_ + dy), side / 2, s.amount, colors[k]);
          e->lights->Add(bulb);
          e->movingLights.push_back(bulb);
        }
        break;
      }
      case PlayEffect::kDimmer: {
        e->dusk = true;
        KaLightBulb* bulb = e->Bulb(CPoint(x_, y_), side / 2, 100, 0x00FFFFFF);
        bulb->DimmerOn = true;
        bulb->DimmerLevel = s.amount;
        e->lights = std::make_unique<KaLightingEffectList>();
        e->lights->Add(bulb);
        e->movingLights.push_back(bulb);
        break;
      }
      case PlayEffect::kList: {
        e->list = std::make_unique<KaTransformList>();
        e->rotation = e->Own(std::make_unique<KaRotation>(Around(x_ - side / 4, y_, side, side), 0));
        e->rotation->CenterAxis();
        auto* bubble = e->Own(std::make_unique<KaBubble>(Around(x_ + side / 4, y_, side, side), 0.5f));
        auto* bend = e->Own(std::make_unique<KaRightAngleBendX>(Around(x_, y_ + side / 2, side, side / 2),
                                                                KaRightAngleBend::TOP_LEFT));
        e->list->Add(e->rotation);
        e->list->Add(bubble);
        e->list->Add(bend);
        e->painted = e->list.get();
        e->moving.push_back(e->list.get());
        e->lights = std::make_unique<KaLightingEffectList>();
        const int intensity = std::min(100, s.amount);
        KaLightBulb* warm = e->Bulb(CPoint(x_ - side / 2, y_ - side / 2), side / 2, intensity, 0x0060C0FF);
        KaLightBulb* cool = e->Bulb(CPoint(x_ + side / 2, y_ - side / 2), side / 2, intensity, 0x00FFC080);
        e->lights->Add(warm);
        e->lights->Add(cool);
        e->movingLights.push_back(warm);
        e->movingLights.push_back(cool);
        break;
      }
    }
    if (e->dusk && dusk_.IsEmpty()) MakeDusk(picture_, dusk_);
    effects_ = std::move(e);
  } catch (const std::bad_alloc&) {
    effects_.reset();
  }
}

void PlayScene::MoveTo(int x, int y) {
  if (picture_.IsEmpty()) return;
  x = std::clamp(x, 0, picture_.Width() - 1);
  y = std::clamp(y, 0, picture_.Height() - 1);
  const int dx = x - x_, dy = y - y_;
  x_ = x;
  y_ = y;
  if (!effects_ || (dx == 0 && dy == 0)) return;
  for (PIXEL_OP<CPoint>* t : effects_->moving) {
    // The water band spans the picture: it only moves up and down.
    if (t == effects_->water && settings_.effect == PlayEffect::kWater) {
      t->MoveBy(0, dy, false);
    } else {
      t->MoveBy(dx, dy, false);
    }
  }
  for (KaLightBulb* b : effects_->movingLights) b->MoveBy(dx, dy, false);
}

bool PlayScene::Paint(std::uint32_t now) {
  if (picture_.IsEmpty() || frame_.IsEmpty()) return false;
  if (!effects_) Configure(settings_, now);
  if (!effects_) return false;
  g_now = now;
  Effects& e = *effects_;
  const std::uint32_t since = now - e.start;

  // Time moves the effects: the angles from the clock, the water by its
  // own interval, the droplet one step every speed ms and a second's calm.
  const double degrees = double(since) * settings_.speed / 1000.0;
  if (e.rotation) e.rotation->SetAngle(-degrees);
  if (e.card) {
    const int angle = int(since / 1000.0 * settings_.speed) % 360;
    if (angle != e.cardAngle) {
      e.card->ReCalculate(angle);
      e.cardAngle = angle;
    }
  }
  if (e.water) e.water->ShiftPhase();
  if (e.droplet) {
    const std::uint32_t step = std::uint32_t(std::max(10, settings_.speed));
    const std::uint32_t cycle = step * KaDroplet::kFrameCount + 1000;
    const int phase = int(std::min<std::uint32_t>((since % cycle) / step, KaDroplet::kFrameCount - 1));
    if (phase < e.droplet->Phase) e.droplet->Restart();
    while (e.droplet->Phase < phase) e.droplet->IncrementPhase();
  }

  // The turning sails go over the landscape without its own still ones.
  const KaSurface& source = e.sails && !bare_.IsEmpty() ? bare_ : picture_;
  if (!CopyPixels(e.dusk ? dusk_ : source, frame_)) return false;
  bool ok = true;
  if (e.painted) ok = painter_.Paint(*e.painted, source, frame_) && ok;
  if (e.sails) {
    // The sails turn 3 degrees every 25 ms frame, clockwise, as in the gallery.
    e.sails->SetAngle(-double(since) * 0.12);
    // Straight onto the frame from the sprite placed there; its pixels of
    // the key colour leave the landscape showing.
    painter_.Composite = KaTransformPainter::COLOR_KEY;
    painter_.Key = kKey;
    ok = painter_.Paint(*e.sails, sails_, e.sailsAt, frame_) && ok;
    painter_.Composite = KaTransformPainter::COPY;
  }
  if (e.lights) ok = lighting_.Paint(*e.lights, frame_) && ok;
  return ok;
}

bool PaintReplay(PlayScene& scene, const PlaySettings& settings, std::uint32_t now) {
  if (!scene.UseLandscape()) return false;
  scene.Configure(settings, 0);
  bool ok = true;
  for (std::uint32_t t = 0;; t += 40) {
    ok = scene.Paint(t) && ok;
    if (t + 40 > now) break;
  }
  return ok;
}

std::uint64_t FrameHash(const PlayScene& scene) {
  std::uint64_t h = 14695981039346656037ull;
  const std::uint8_t* p = scene.Frame();
  const std::size_t n = p ? std::size_t(scene.Width()) * std::size_t(scene.Height()) * 4 : 0;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

bool StartBenchScene(PlayScene& scene, std::uint32_t& now) {
  if (!scene.UseLandscape()) return false;
  now = 0;
  scene.Configure(PlaySettings(), now);
  // Enough frames for the tables, and for a JavaScript engine to have
  // compiled the module's hot code at its top tier.
  return PaintBenchFrames(scene, now, 100);
}

bool PaintBenchFrames(PlayScene& scene, std::uint32_t& now, long frames) {
  bool ok = true;
  for (long k = 0; k < frames; ++k, now += 40) ok = scene.Paint(now) && ok;
  return ok;
}
