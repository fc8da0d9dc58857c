#pragma once

// The gallery's steps, one group per subsystem of the library. Each Add*
// function appends its section and steps; the steps run later, in order,
// and read the pictures they are given, which must outlive them.

#include <string>

#include "gallery.h"
#include "kafx/kafx.h"

// The gallery's own clock, read by every time-dependent part of kafx through
// KaSetTickSource: it only moves when a step moves it, so animations,
// ripples and trajectories come out the same on every run.
void InstallGalleryClock();
void SetGalleryClock(DWORD now);
void AdvanceGalleryClock(DWORD ms);

// What the steps are shown on.
struct Pictures {
  // The technical views: the test card (or the user's picture, small).
  KaSurface card;
  // The landscape without the windmill's sails (or the user's picture).
  KaSurface landscape;
  // The landscape as shown, its sails in place (or the user's picture).
  KaSurface scene;
};

void AddTransformSteps(Gallery& gallery, const Pictures& pictures);
// Each transform painted nearest and smooth side by side.
void AddSmoothSteps(Gallery& gallery, const Pictures& pictures);
void AddLightingSteps(Gallery& gallery, const Pictures& pictures);
void AddTrajectorySteps(Gallery& gallery, const Pictures& pictures);

// The moving pictures over the landscape, each added to the section in
// which it is called.
void AddRotationMovie(Gallery& gallery, const Pictures& pictures);
void AddZRotationMovie(Gallery& gallery, const Pictures& pictures);
void AddBubbleMovie(Gallery& gallery, const Pictures& pictures);
void AddWaterMovie(Gallery& gallery, const Pictures& pictures);
void AddDropletMovie(Gallery& gallery, const Pictures& pictures);
void AddLanternMovie(Gallery& gallery, const Pictures& pictures);
void AddDimmerMovie(Gallery& gallery, const Pictures& pictures);
// Sprites of their own turned over the landscape (alpha, colour key) and a
// lens over a sprite.
void AddSpritesMovie(Gallery& gallery, const Pictures& pictures);
void AddToolSteps(Gallery& gallery, const KaSurface& source);
// bmpPath: where the source is written as a 24-bit BMP file for the device
// bitmaps to load.
void AddBitmapSteps(Gallery& gallery, const KaSurface& source, const std::string& bmpPath);

// Formats a number for labels and captions: 0.5, 2, -60.
std::string Num(double value);
