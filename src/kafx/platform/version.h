#pragma once

// The library's version. CMake reads these three lines for the project's
// version (the soname and the package's version follow from it), so this is
// the one place it is written.
#define KAFX_VERSION_MAJOR 0
#define KAFX_VERSION_MINOR 1
#define KAFX_VERSION_PATCH 0

// The version as one number, for comparisons in the preprocessor:
// #if KAFX_VERSION >= KAFX_VERSION_OF(0, 2, 0).
#define KAFX_VERSION_OF(major, minor, patch) ((major) * 10000 + (minor) * 100 + (patch))
#define KAFX_VERSION KAFX_VERSION_OF(KAFX_VERSION_MAJOR, KAFX_VERSION_MINOR, KAFX_VERSION_PATCH)
