#pragma once

// The size of an image file of any kind kafx reads.

#include "kafx/platform/export.h"

namespace kafx {

// Chooses the reader by the extension of file, ignoring case: ".BMP" (the
// BMP headers), ".jpg", ".jpe" or ".png" (the image's header). For those it
// answers true with the image's size, or with the default 400 x 32 when the
// file cannot be opened or its header cannot be read. Any other extension
// (".jpeg" included) or a null name answers false, leaving both untouched.
KAFX_API bool GetImageDimensions(const char* file, unsigned* width, unsigned* height);

}  // namespace kafx
