#pragma once

// How the gallery paints: through the library's painters, KaTransformPainter
// and KaLightingPainter, into the frames an application would show.

#include <string>

#include "kafx/kafx.h"

// The frame an application would show for one transform: source, with the
// transform's covered region cleared to kBackground, then the transform
// painted from source. So grey marks the pixels that have no source.
bool TransformFrame(const KaSurface& source, KaTransform& transform, KaSurface& frame, std::string& error);

// source with the lighting effect painted on it.
bool LightingFrame(const KaSurface& source, KaLightingEffect& effect, KaSurface& frame, std::string& error);

// As a game paints: transform painted from source straight into frame,
// which keeps what it shows wherever the transform gives no source.
bool PaintTransform(KaTransform& transform, const KaSurface& source, KaSurface& frame, std::string& error);
// The same from a sprite of its own, placed with its top-left pixel at `at`
// on frame (the effect's point p shows sprite pixel p - at), composited as
// given: COLOR_KEY leaves the sprite's pixels of colour key out,
// ALPHA_OVER blends them by their alpha.
bool PaintSprite(KaTransform& transform, const KaSurface& sprite, CPoint at, KaSurface& frame,
                 KaTransformPainter::COMPOSITE composite, std::string& error, DWORD key = 0);
// The lighting effect painted in place on frame.
bool PaintLight(KaLightingEffect& effect, KaSurface& frame, std::string& error);

// What the painters did since the previous call, in sentences for the
// technical figures; empty when nothing was painted.
std::string TakePaintNote();
