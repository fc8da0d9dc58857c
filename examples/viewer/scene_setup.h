#pragma once

// What the viewer shows and how it moves, as numbers: the window, the light,
// the droplet, the animations' speeds and the four sprites' trajectories.
// The viewer's headless test builds the same scene from these numbers with
// the library alone and compares frames.

#include "kafx/kafx.h"

namespace viewer {

// The window, and the test image shown when there is no --input.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// With --clock-step, frame k reads the tick count kClockStart + k * step.
constexpr DWORD kClockStart = 100000;

// The effect chosen with the keys 1 to 6 (6 again steps through the eight
// bends).
enum MODE { NONE, ROTATION, Z_ROTATION, BUBBLE, WATER, BEND, MODES };

// Animations follow the time t in ms since the scene started: the rotation
// is at (t / 20) % 360 degrees, the z-rotation at (t / 10) % 360.
constexpr DWORD kRotationMsPerDegree = 20;
constexpr DWORD kZRotationMsPerDegree = 10;
// The water ripples over the whole window, advancing every 40 ms.
constexpr DWORD kWaterInterval = 40;
// The bubble: a centred square of 3/4 of the window's height.
constexpr float kBubbleLens = 0.5f;
constexpr int kBubbleSide = kHeight * 3 / 4;

// A click drops a droplet of this side centred on the pointer; it shows
// frame min(12, elapsed / 50) for the ms elapsed since the click, and goes
// when it reaches frame 12 (the calm one). A new click replaces it.
constexpr int kDropletSide = 96;
constexpr DWORD kDropletFrameMs = 50;

// The light bulb centred on the pointer (the window's middle until the
// pointer moves). The key d turns its dimmer on at kDimmedLevel, and off.
constexpr int kBulbRadius = 56;
constexpr int kBulbIntensity = 90;
constexpr DWORD kBulbColor = 0x00C0E0FF;  // warm white: red 255, green 224, blue 192
constexpr int kDimmedLevel = 40;

// Sprites: squares of side 2 * kSpriteHalf + 1 centred on each trajectory's
// position, sampled once per frame, drawn last (over the light). A line
// that ends starts again back the other way; the drop that comes to rest is
// dropped again.
constexpr int kSpriteHalf = 4;
constexpr DWORD kSpriteColors[4] = {0x000000FF, 0x0000C000, 0x00FF8000, 0x0000D0FF};
constexpr DWORD kLineMs = 2000;
const CPoint kLineFrom(20, kHeight - 20);
const CPoint kLineTo(kWidth - 20, 20);
const CPoint kSmoothFrom(20, 20);
const CPoint kSmoothTo(kWidth - 20, kHeight - 20);
constexpr int kOrbitRadiusX = 120;
constexpr int kOrbitRadiusY = 70;
constexpr DWORD kOrbitPeriod = 4000;
constexpr int kDropGravity = 1000;
constexpr int kDropStiffness = 400;
constexpr int kDropHeight = kHeight - 60;
constexpr float kDropDamping = 0.05f;
constexpr DWORD kDropMs = 3000;
const CPoint kDropStart(kWidth - 24, 20);

// Pixels an effect gives no source for.
constexpr DWORD kBackground = 0x00403830;

}  // namespace viewer
