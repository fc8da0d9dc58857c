#pragma once

// The gallery's own picture, drawn here so the gallery needs no download: a
// landscape at 640 x 480 (sky, sun, clouds, hills, a windmill, houses, a
// fence, a lake mirroring it all), with fine detail where the effects show
// best: brick courses, roof tiles, pickets, grass and ripples on the water.
// Also the sprites that move over it. Sprites are drawn on kKey, the colour
// KaBlitKeyed is given to leave out.

#include "kafx/kafx.h"

constexpr int kSceneWidth = 640;
constexpr int kSceneHeight = 480;
// Magenta: the sprites' see-through ground.
constexpr DWORD kKey = 0x00FF00FF;

// Where things are in a picture of the given size: fractions of it, so
// that the same effects also fit a picture of the user's own (--input).
struct SceneLayout {
  explicit SceneLayout(const KaSurface& picture);
  CRect lake;           // the water, from the shore to the bottom
  CPoint hub;           // the windmill's hub, where its sails turn
  int sailsSide;        // the sails sprite's side
  CPoint window;        // a house window, lit at dusk
  CRect card;           // where the turning sign stands
};

// The landscape without the windmill's sails (they are a sprite of their
// own, so that they can turn). False when the surface cannot be allocated.
bool MakeLandscape(KaSurface& picture);

// The windmill's four sails on kKey, side x side pixels.
bool MakeSails(KaSurface& sprite, int side);
// A shaded ball of the given colour on kKey, side x side pixels.
bool MakeBall(KaSurface& sprite, int side, DWORD color);
// A signboard reading "kafx" with a frame and a painted border, the card
// that turns about its vertical middle line.
bool MakeSign(KaSurface& sprite, int width, int height);

// A pane of stained glass with alpha, width x height pixels: four panes of
// coloured glass (alpha 150) in a lead frame (opaque), the outer 2 pixels
// of its rounded outline fading out, its corners transparent.
bool MakeGlass(KaSurface& sprite, int width, int height);
// A gold five-pointed star on kKey, side x side pixels.
bool MakeStar(KaSurface& sprite, int side);

// The picture as at dusk: every channel scaled to percent of itself.
void Dim(KaSurface& picture, int percent);
