#pragma once

// How the gallery paints effects, and the frames it shows them in.

#include <string>

#include "kafx/kafx.h"

// Paints transform from source into target (same size and format): every
// pixel of the transform's covered region shows the source pixel Map names;
// a pixel without a source keeps target's pixel.
bool PaintTransform(KaTransform& transform, const KaSurface& source, KaSurface& target);

// Lights every pixel of the effect's covered region of target in place, once.
bool PaintLighting(KaLightingEffect& effect, KaSurface& target);

// The frame an application would show for one transform: source, with the
// transform's covered region cleared to kBackground, then the transform
// painted from source. So grey marks the pixels that have no source.
bool TransformFrame(const KaSurface& source, KaTransform& transform, KaSurface& frame, std::string& error);

// source with the lighting effect painted on it.
bool LightingFrame(const KaSurface& source, KaLightingEffect& effect, KaSurface& frame, std::string& error);
