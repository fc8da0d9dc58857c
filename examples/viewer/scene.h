#pragma once

// The viewer's scene: the picture, the effect chosen with the keys, the
// droplet of the last click, the light bulb under the pointer and four
// sprites riding trajectories, painted onto a frame surface through the
// library's painters. Time is the tick count (GetTickCount), so a fixed
// tick source makes every frame reproducible. scene_setup.h holds the
// numbers.

#include <memory>

#include "kafx/kafx.h"
#include "scene_setup.h"

class Scene {
 public:
  Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // picture: the image to show, in any format; it is converted to the
  // frames' format once. The scene's time starts now. False when memory
  // runs out.
  bool Init(const KaSurface& picture, KaSurface::FORMAT frameFormat);

  // Key presses and the pointer.
  void SelectMode(viewer::MODE mode);
  void ToggleDimmer();
  void MovePointer(const CPoint& to);
  void Click(const CPoint& at);

  // Brings every animation to the current tick count and samples the
  // trajectories; call once per frame, before Paint.
  void Advance();

  // Paints the frame: the picture, the chosen effect and the droplet
  // (cleared to the background where they find no source), the light, the
  // sprites. frame must have the picture's size and the format given to
  // Init; the caller keeps the same frame object from frame to frame (its
  // memory may change between frames). False when a painter fails.
  bool Paint(KaSurface& frame);

  // For the window title: "bubble", "bend X top-left", ...
  const char* ModeName() const;
  bool Dimmed() const { return bulb_ && bulb_->DimmerOn; }

 private:
  void PlaceEffect();
  void ResetTrajectories();

  KaSurface source_;
  DWORD start_ = 0;
  viewer::MODE mode_ = viewer::NONE;
  int bend_ = 0;  // 0..7: X then Y, each top-left, bottom-left, top-right, bottom-right

  KaTransformList list_;  // the effect, then the droplet
  std::unique_ptr<KaTransform> effect_;
  std::unique_ptr<KaDroplet> droplet_;
  DWORD dropTime_ = 0;

  std::unique_ptr<KaLightBulb> bulb_;
  CPoint pointer_;

  std::unique_ptr<KaStraightLine> line_;
  std::unique_ptr<KaStraightLineSmooth> smooth_;
  std::unique_ptr<KaOrbit> orbit_;
  std::unique_ptr<KaBounceDrop> drop_;
  CPoint sprites_[4];

  KaTransformPainter transformPainter_;
  KaLightingPainter lightingPainter_;
  KaDeviceContext dc_;  // on *dcSurface_, for the sprites
  const KaSurface* dcSurface_ = nullptr;
};
