#pragma once

// KAFX_API marks what the shared library exports; everything else is hidden.
// The static build used by the tests needs no marking.
#if defined(KAFX_STATIC)
#define KAFX_API
#else
#define KAFX_API __attribute__((visibility("default")))
#endif

// Every name of the library lives in namespace kafx. By default they are
// also seen from the global namespace, so code written before kafx had a
// namespace compiles unchanged. Define KAFX_NO_GLOBAL_NAMES before the first
// kafx header to keep them in kafx:: only, e.g. beside <X11/Xmd.h>, which
// declares its own global BYTE and BOOL.
namespace kafx {}
#ifndef KAFX_NO_GLOBAL_NAMES
using namespace kafx;
#endif
