#pragma once

// The gallery's steps, one group per subsystem of the library. Each Add*
// function appends its section and steps; the steps run later, in order,
// and read source (the test image or the input), which must outlive them.

#include <string>

#include "gallery.h"
#include "kafx/kafx.h"

// The gallery's own clock, read by every time-dependent part of kafx through
// KaSetTickSource: it only moves when a step moves it, so animations,
// ripples and trajectories come out the same on every run.
void InstallGalleryClock();
void SetGalleryClock(DWORD now);
void AdvanceGalleryClock(DWORD ms);

void AddTransformSteps(Gallery& gallery, const KaSurface& source);
void AddLightingSteps(Gallery& gallery, const KaSurface& source);
void AddTrajectorySteps(Gallery& gallery);
void AddToolSteps(Gallery& gallery, const KaSurface& source);
// bmpPath: where the source is written as a 24-bit BMP file for the device
// bitmaps to load.
void AddBitmapSteps(Gallery& gallery, const KaSurface& source, const std::string& bmpPath);

// Formats a number for labels and captions: 0.5, 2, -60.
std::string Num(double value);
