#pragma once

// Writes a surface as an 8-bit RGB PNG file through libpng. The file holds
// nothing but the pixels (no time stamp, no text), so the same pixels always
// give the same bytes.

#include <string>

#include "kafx/kafx.h"

// Every pixel goes through the surface's own colour conversion, so any
// format can be written. False, with a message in error, when the surface
// is empty or the file cannot be written.
bool WritePng(const std::string& path, const KaSurface& surface, std::string& error);
