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

// What the painters did since the previous call, as a sentence for a
// caption ("Painted 49152 pixels: 49152 from column spans, 0 through Map.");
// empty when nothing was painted.
std::string TakePaintNote();
