#pragma once

// The live objects of the device-context layer, and the bookkeeping behind
// KaGdiDiagnostics. Handles are checked against these sets wherever an
// object is deleted or a bitmap is used, so a stale or foreign handle is
// refused instead of followed.

#include <cstddef>

#include "kafx/platform/detail/gdi_diagnostics.h"

namespace kafx::detail {

enum class GdiKind { DEVICE_CONTEXT, BITMAP, GLOBAL_BLOCK };

// Counts a call and answers whether an armed failure makes it fail.
bool GdiCallFails(KaGdiDiagnostics::CALL call);

// False when the object cannot be recorded (memory ran out).
bool RegisterGdiObject(GdiKind kind, const void* object);
// False when the object was not live.
bool UnregisterGdiObject(GdiKind kind, const void* object);
bool IsLiveGdiObject(GdiKind kind, const void* object);

}  // namespace kafx::detail
