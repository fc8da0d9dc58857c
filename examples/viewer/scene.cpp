/*
 * Plays one animated scene: a picture seen through a selectable effect and a falling droplet, lit
 * by a bulb, with four moving sprites on top. Init has to succeed first, as it makes the source
 * picture, bulb and trajectories that the later calls rely on. For each frame Advance brings the
 * state up to the tick count, then Paint draws that state without moving it on. The effect and the
 * droplet are owned here and lent to list_ as raw pointers, so each leaves the list before it is
 * replaced or dropped.
 */
#include "scene.h"

#include <cstring>

using namespace viewer;

namespace {

// Both tables must keep the same corner order, as bend_ (0 to 7) indexes them together: 5 is a Y
// bend with kAxes[1], named "bend Y bottom-left".
const KaRightAngleBend::ROTATION_AXIS kAxes[4] = {KaRightAngleBend::TOP_LEFT, KaRightAngleBend::BOTTOM_LEFT,
                                                  KaRightAngleBend::TOP_RIGHT, KaRightAngleBend::BOTTOM_RIGHT};
const char* const kBendNames[8] = {"bend X top-left", "bend X bottom-left", "bend X top-right", "bend X bottom-right",
                                   "bend Y top-left", "bend Y bottom-left", "bend Y top-right", "bend Y bottom-right"};

void Fill(KaSurface& surface, const CRect& rect, DWORD color) {
  CRect clip;
  if (!clip.IntersectRect(rect, CRect(0, 0, surface.Width(), surface.Height()))) return;
  const DWORD value = surface.FromColor(color);
  for (int y = clip.top; y < clip.bottom; ++y) {
    for (int x = clip.left; x < clip.right; ++x) surface.SetValue(x, y, value);
  }
}

}  // namespace

// Converts the picture to the frame's format once, so that Paint can copy raw rows instead of
// converting each pixel.
bool Scene::Init(const KaSurface& picture, KaSurface::FORMAT frameFormat) {
  if (!source_.Allocate(picture.Width(), picture.Height(), frameFormat)) return false;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) source_.SetColor(x, y, picture.GetColor(x, y));
  }
  start_ = GetTickCount();
  pointer_ = CPoint(source_.Width() / 2, source_.Height() / 2);
  bulb_ = std::make_unique<KaLightBulb>(pointer_, kBulbRadius, kBulbIntensity, kBulbColor);
  bulb_->DimmerLevel = kDimmedLevel;
  ResetTrajectories();
  return true;
}

// Reads the size of source_ for the orbit's centre, so the source must be allocated before this
// runs.
void Scene::ResetTrajectories() {
  line_ = std::make_unique<KaStraightLine>(kLineFrom, kLineTo, kLineMs);
  smooth_ = std::make_unique<KaStraightLineSmooth>(kSmoothFrom, kSmoothTo, kLineMs);
  orbit_ = std::make_unique<KaOrbit>(kOrbitRadiusX, kOrbitRadiusY, 0,
                                     CPoint(source_.Width() / 2, source_.Height() / 2), kOrbitPeriod, 0);
  drop_ = std::make_unique<KaBounceDrop>(kDropGravity, kDropStiffness, kDropHeight, kDropDamping, kDropMs);
  drop_->SetPosition(kDropStart);
  line_->StartMoving(0);
  smooth_->StartMoving(0);
  orbit_->StartMoving(0);
  drop_->StartMoving(0);
}

void Scene::SelectMode(MODE mode) {
  // Asking for the bends again steps to the next one.
  if (mode == BEND && mode_ == BEND) bend_ = (bend_ + 1) % 8;
  mode_ = mode;
  PlaceEffect();
}

void Scene::PlaceEffect() {
  if (effect_) list_.Remove(effect_.get());
  effect_.reset();
  const CRect whole(0, 0, source_.Width(), source_.Height());
  const int left = (source_.Width() - kBubbleSide) / 2;
  const int top = (source_.Height() - kBubbleSide) / 2;
  switch (mode_) {
    // With no effect chosen, a droplet that is still falling stays in the list by itself.
    case NONE:
    case MODES:
      return;
    case ROTATION: {
      auto rotation = std::make_unique<KaRotation>(whole, 0);
      rotation->CenterAxis();
      effect_ = std::move(rotation);
      break;
    }
    case Z_ROTATION:
      effect_ = std::make_unique<KaZRotation>(whole, 0);
      break;
    case BUBBLE:
      effect_ = std::make_unique<KaBubble>(CRect(left, top, left + kBubbleSide, top + kBubbleSide), kBubbleLens);
      break;
    case WATER:
      effect_ = std::make_unique<KaWater>(whole, kWaterInterval);
      break;
    case BEND:
      if (bend_ < 4) {
        effect_ = std::make_unique<KaRightAngleBendX>(whole, kAxes[bend_]);
      } else {
        effect_ = std::make_unique<KaRightAngleBendY>(whole, kAxes[bend_ - 4]);
      }
      break;
  }
  // The effect first, so that a droplet ripples what the effect shows.
  if (droplet_) list_.Remove(droplet_.get());
  list_.Add(effect_.get());
  if (droplet_) list_.Add(droplet_.get());
}

void Scene::ToggleDimmer() { bulb_->DimmerOn = !bulb_->DimmerOn; }

// The bulb moves by a difference, so pointer_ must always hold the position it was last moved to.
void Scene::MovePointer(const CPoint& to) {
  bulb_->MoveBy(to.x - pointer_.x, to.y - pointer_.y, false);
  pointer_ = to;
}

void Scene::Click(const CPoint& at) {
  if (droplet_) list_.Remove(droplet_.get());
  const int half = kDropletSide / 2;
  // The far edges are the near ones plus the full side, which keeps an odd side whole: 5 gives
  // half = 2 and spans at.x - 2 to at.x + 3.
  droplet_ = std::make_unique<KaDroplet>(CRect(at.x - half, at.y - half, at.x - half + kDropletSide,
                                               at.y - half + kDropletSide));
  dropTime_ = GetTickCount();
  list_.Add(droplet_.get());
}

void Scene::Advance() {
  const DWORD now = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const DWORD t = now - start_;
  if (auto* rotation = dynamic_cast<KaRotation*>(effect_.get())) {
    // Rotate turns by a difference: at Angle 10 with the clock at 12 degrees, it is given 2.
    rotation->Rotate(int(t / kRotationMsPerDegree % 360) - rotation->Angle);
  } else if (auto* card = dynamic_cast<KaZRotation*>(effect_.get())) {
    card->ReCalculate(int(t / kZRotationMsPerDegree % 360));
  } else if (auto* water = dynamic_cast<KaWater*>(effect_.get())) {
    water->ShiftPhase();
  }

  if (droplet_) {
    const DWORD frame = (now - dropTime_) / kDropletFrameMs;
    // Compared as unsigned before the cast, so a huge frame number is capped and cannot turn
    // negative. The loop below then steps through any phases a slow frame skipped.
    const int target = frame < DWORD(KaDroplet::kFrameCount - 1) ? int(frame) : KaDroplet::kFrameCount - 1;
    while (droplet_->Phase < target) droplet_->IncrementPhase();
    // The droplet goes as soon as it reaches the last phase, so Paint does not show that phase.
    if (droplet_->Phase == KaDroplet::kFrameCount - 1) {
      list_.Remove(droplet_.get());
      droplet_.reset();
    }
  }

  // Sampled before the restarts below, so an arrived sprite is still drawn at its end point for
  // this frame.
  sprites_[0] = line_->CurrentPosition();
  sprites_[1] = smooth_->CurrentPosition();
  sprites_[2] = orbit_->CurrentPosition();
  sprites_[3] = drop_->CurrentPosition();
  // Lines that arrived go back the way they came; a drop at rest falls again.
  if (!line_->IsMoving()) {
    line_->SetParams(line_->To, line_->From, kLineMs);
    line_->StartMoving(0);
  }
  if (!smooth_->IsMoving()) {
    smooth_->SetParams(smooth_->To, smooth_->From, kLineMs);
    smooth_->StartMoving(0);
  }
  if (!drop_->IsMoving()) {
    drop_->SetPosition(kDropStart);
    drop_->StartMoving(0);
  }
}

bool Scene::Paint(KaSurface& frame) {
  // The row copy below is only valid between surfaces of equal size and pixel format.
  if (frame.Width() != source_.Width() || frame.Height() != source_.Height() || frame.Format() != source_.Format()) {
    return false;
  }
  const std::size_t rowBytes = std::size_t(frame.Width()) * frame.BytesPerPixel();
  for (int y = 0; y < frame.Height(); ++y) std::memcpy(frame.Row(y), source_.Row(y), rowBytes);

  // Covered is read on the next line, before the painter runs, so its regions must be current
  // here.
  if (list_.AreaChanged) list_.UpdateRegions();
  // Pixels for which the effects give no source keep what the target holds; without this fill the
  // plain picture would show there.
  for (const KaRect& r : list_.Covered) Fill(frame, r, kBackground);
  if (list_.Count > 0 && !transformPainter_.Paint(list_, source_, frame)) return false;
  if (!lightingPainter_.Paint(*bulb_, frame)) return false;

  // Sprites through a device context on the frame, row by row with the
  // drawing primitives. The context is made once per frame surface object
  // (it reads the surface's current memory at every call).
  if (dcSurface_ != &frame) {
    dc_.DeleteDC();
    // Cleared first, so that a failed creation is tried again on the next Paint.
    dcSurface_ = nullptr;
    if (!dc_.CreateSurfaceDC(&frame)) return false;
    dcSurface_ = &frame;
  }
  KaDeviceContext& dc = dc_;
  for (int k = 0; k < 4; ++k) {
    const CPoint& c = sprites_[k];
    // DrawLine takes unsigned coordinates, so negative ones must not reach it: left is clamped to
    // 0, and a sprite wholly past the left edge (right < 0) or a row above the top is skipped.
    const int left = c.x - kSpriteHalf < 0 ? 0 : c.x - kSpriteHalf;
    const int right = c.x + kSpriteHalf;
    if (right < left) continue;
    for (int y = c.y - kSpriteHalf; y <= c.y + kSpriteHalf; ++y) {
      if (y < 0) continue;
      KaPrimitives::DrawLine(dc, unsigned(left), unsigned(y), unsigned(right), unsigned(y), kSpriteColors[k]);
    }
  }
  return true;
}

const char* Scene::ModeName() const {
  switch (mode_) {
    case NONE: return "no effect";
    case ROTATION: return "rotation";
    case Z_ROTATION: return "z-rotation";
    case BUBBLE: return "bubble";
    case WATER: return "water";
    case BEND: return kBendNames[bend_];
    case MODES: break;
  }
  return "";
}
