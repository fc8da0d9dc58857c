#pragma once

// Class-library objects around graphics handles. A CGdiObject owns the one
// handle it holds and deletes it when destroyed; KaBitmap is the bitmap
// object, which device bitmaps of the library (KaCompatibleBitmap) derive
// from.

#include "kafx/platform/device_bitmap.h"
#include "kafx/platform/device_context.h"
#include "kafx/platform/export.h"

namespace kafx {

class KAFX_API CGdiObject {
 public:
  HGDIOBJ m_hObject = nullptr;

  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  // Moves hand the handle over, leaving the old object empty; assignment
  // first deletes the handle this object held. Bitmaps move the same way.
  CGdiObject(CGdiObject&& other) noexcept : m_hObject(other.m_hObject) { other.m_hObject = nullptr; }
  CGdiObject& operator=(CGdiObject&& other) noexcept;
  virtual ~CGdiObject();

  // Takes ownership of a live handle. False when this object already holds
  // one, or the handle is null or not a live graphics object; the handle's
  // owner then keeps it.
  bool Attach(HGDIOBJ object);
  // Gives up the handle without deleting it.
  HGDIOBJ Detach();
  // Deletes the held handle; false when there was none.
  bool DeleteObject();

  HGDIOBJ GetSafeHandle() const { return m_hObject; }
};

class KAFX_API KaBitmap : public CGdiObject {
 public:
  // Makes and attaches a zero-filled width x height bitmap compatible with
  // dc's output handle. False, with nothing made, when this object already
  // holds a bitmap, dc is null or creation fails.
  bool CreateCompatibleBitmap(KaDeviceContext* dc, int width, int height);

  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT

  // SetBitmapBits and GetBitmapBits on the held bitmap.
  LONG SetBitmapBits(DWORD size, const void* bits) { return kafx::SetBitmapBits(*this, size, bits); }
  LONG GetBitmapBits(LONG size, void* bits) const { return kafx::GetBitmapBits(*this, size, bits); }
  // The held bitmap's pixels; null when there is none.
  KaSurface* GetSurface() const { return GetBitmapSurface(*this); }
};

}  // namespace kafx
