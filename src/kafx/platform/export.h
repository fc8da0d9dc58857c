#pragma once

// KAFX_API marks what the shared library exports; everything else is hidden.
// The static build used by the tests needs no marking.
#if defined(KAFX_STATIC)
#define KAFX_API
#else
#define KAFX_API __attribute__((visibility("default")))
#endif
