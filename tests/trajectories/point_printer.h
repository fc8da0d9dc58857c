#pragma once

// Lets GoogleTest print CPoint as (x, y) in failure messages.

#include <ostream>

#include "kafx/platform/types.h"

inline void PrintTo(const CPoint& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }
