#pragma once

// The playground's scene: a picture, one choice of effect over it and the
// frame painted from both at a given time. The same code runs in the page
// (built for WebAssembly) and natively (the frame the browser test compares
// against, and the native side of the benchmark), so both paint one frame
// for one sequence of calls.
//
// Pixels are in a canvas's byte order, r, g, b, a: the picture and the
// frame are RGB_32 surfaces whose words kafx copies as they are, and whose
// lights are given their colours with red and blue exchanged (PlayScene
// does so), so the page hands its ImageData's bytes to kafx and back with
// no conversion. Alpha is 255 everywhere and the painters keep it.

#include <cstdint>
#include <memory>

#include "kafx/kafx.h"

enum class PlayEffect : int {
  kScene = 0,  // a bubble, the windmill's sails turning, water, two lights
  kRotation,
  kZRotation,
  kBubble,
  kBends,
  kWater,
  kDroplet,
  kLights,
  kDimmer,
  kList,  // a bubble, a rotation and a bend composed, under two lights
  kCount
};

// What the controls set. Each effect reads what it needs (the page labels
// the sliders to match): size in pixels; amount (lens factor in percent,
// light intensity, dimmer level, which of the eight bends); speed (degrees a
// second, or milliseconds between steps of the water and the droplet).
struct PlaySettings {
  PlayEffect effect = PlayEffect::kScene;
  bool smooth = false;
  int size = 150;
  int amount = 50;
  int speed = 40;
};

// The largest picture the scene takes: the page scales larger ones down
// before handing them in (a frame of this size paints in tens of ms).
constexpr int kPlayMaxWidth = 1600;
constexpr int kPlayMaxHeight = 1200;

class PlayScene {
 public:
  PlayScene();
  ~PlayScene();
  PlayScene(const PlayScene&) = delete;
  PlayScene& operator=(const PlayScene&) = delete;

  // The gallery's landscape, 640 x 480, its sails drawn in. False when
  // memory runs out.
  bool UseLandscape();
  // A picture of the caller's, width x height pixels of 4 bytes r, g, b, a
  // (a canvas's ImageData), copied in; alpha is made opaque. False, with the
  // scene as it was, for a size outside 1 .. kPlayMaxWidth x kPlayMaxHeight
  // or when memory runs out.
  bool UsePicture(const std::uint8_t* rgba, int width, int height);

  // Rebuilds the effect for settings (its tables are computed here), at
  // the current position; time at now, in ms.
  void Configure(const PlaySettings& settings, std::uint32_t now);
  // Puts the effect's middle at (x, y), clamped to the picture.
  void MoveTo(int x, int y);
  // The effect's middle.
  int X() const { return x_; }
  int Y() const { return y_; }

  // Paints the frame shown at now (ms of the page's clock): the picture,
  // the effect and the lights as time has moved them since the last paint.
  // False when nothing could be painted (no picture, no memory).
  bool Paint(std::uint32_t now);
  // The frame: Width() x Height() pixels, 4 bytes r, g, b, a each, rows
  // back to back. Null before the first picture.
  const std::uint8_t* Frame() const { return frame_.IsEmpty() ? nullptr : frame_.Bits(); }
  int Width() const { return picture_.Width(); }
  int Height() const { return picture_.Height(); }

 private:
  struct Effects;
  bool TakePicture(KaSurface& picture);

  KaSurface picture_;  // as given, opaque
  KaSurface bare_;     // the landscape without its sails, when it is the picture
  KaSurface dusk_;     // the picture at 40 percent, under the lights
  KaSurface frame_;
  KaSurface sails_;    // the default scene's sprite, on the key colour
  PlaySettings settings_;
  int x_ = 0, y_ = 0;
  std::unique_ptr<Effects> effects_;
  KaTransformPainter painter_;
  KaLightingPainter lighting_;
};

// The default scene as a program paints it: from a fresh PlayScene on the
// landscape, the frames at 0, 40, ... up to now ms (25 a second), the last
// one left in scene. The page's exact-frame check and the native reference
// both call this.
bool PaintReplay(PlayScene& scene, const PlaySettings& settings, std::uint32_t now);

// A 64-bit FNV-1a hash of the frame's bytes, so that two builds can tell
// they painted the same frame without handing it over.
std::uint64_t FrameHash(const PlayScene& scene);

// The benchmark's scene: the default scene on the landscape with its first
// 100 frames painted (the tables made, a JavaScript engine's compiler done),
// now at the next frame's time.
bool StartBenchScene(PlayScene& scene, std::uint32_t& now);
// frames more frames, 40 ms apart, now moving on.
bool PaintBenchFrames(PlayScene& scene, std::uint32_t& now, long frames);
