#pragma once

// Diagnostics of the device-context layer, for tests and leak checks: how
// many device contexts, bitmaps and global blocks are alive, how often each
// creating or querying call was made, and failures armed on purpose so that
// every failure path of a caller can be exercised. A trace of pixel writes
// and overridden device capabilities let a test watch and shape one device
// context. None of this is exported from the shared library.
//
//   KaGdiDiagnostics::Reset();
//   KaGdiDiagnostics::FailCall(KaGdiDiagnostics::GET_DIBITS, 1);  // the 2nd query fails
//   ... call the code under test ...
//   EXPECT_EQ(KaGdiDiagnostics::LiveBitmaps(), 0u);

#include <cstddef>

#include "kafx/platform/device_context.h"

namespace kafx {

namespace KaGdiDiagnostics {

enum CALL {
  CREATE_DC,                 // CreateSurfaceDC, CreateMemoryDC
  CREATE_COMPATIBLE_BITMAP,  // CreateCompatibleBitmap
  GET_DIBITS,                // GetDIBits
  GLOBAL_ALLOC,              // GlobalAlloc
  CALL_KINDS
};

// Calls of a kind made since the last Reset, failed ones included.
std::size_t Calls(CALL call);

// Arms one failure: after `skip` further successful calls of that kind, the
// next one fails as if the platform had refused it. Arming again replaces
// the armed failure of that kind.
void FailCall(CALL call, unsigned skip = 0);

// Zeroes the call counts and disarms every failure. Live objects stay.
void Reset();

std::size_t LiveDeviceContexts();
std::size_t LiveBitmaps();
std::size_t LiveGlobalBlocks();

// Called for every SetPixelV on hdc, before the clipping test, with the
// coordinates and colour asked for. Null stops the trace.
using PIXEL_TRACE = void (*)(void* context, int x, int y, DWORD color);
bool TracePixelWrites(HDC hdc, PIXEL_TRACE trace, void* context);

// Makes GetDeviceCaps on hdc answer value for index (BITSPIXEL, PLANES or
// RASTERCAPS), whatever the surface's format; bitmaps and format queries
// still follow the surface. False for another index or a dead hdc.
bool OverrideDeviceCaps(HDC hdc, int index, int value);

}  // namespace KaGdiDiagnostics

}  // namespace kafx
