#pragma once

// Shared, reference-counted results: REFS and REF_PTR (intrusive counting),
// AUTO_PTR (a counted box around an uncounted object), PIXEL_OP_BUFFER (a
// column-major array of precomputed answers) and BUFFERED_PIXEL_OP (the
// operation that owns such a buffer and hands column spans to painters).

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "kafx/framework/pixel_op.h"
#include "kafx/platform/zeroed_memory.h"

namespace kafx {

// A number no other buffer of this process has had or will have: caches of
// painters key on it, so a new buffer at a freed buffer's address is never
// taken for the old one.
KAFX_API std::uint64_t KaNextBufferSerial();

// A counted object. It never deletes itself: the last REF_PTR does.
class KAFX_API REFS {
 public:
  REFS() = default;
  REFS(const REFS&) {}  // a copy is a new object with no handles yet
  REFS& operator=(const REFS&) { return *this; }
  virtual ~REFS() = default;

  void AddRef() { ++refs_; }
  int Release() { return --refs_; }
  int RefCount() const { return refs_; }

 private:
  int refs_ = 0;
};

// A counting handle to an X derived from REFS; null or one object.
template <class X>
class REF_PTR {
 public:
  REF_PTR() = default;
  REF_PTR(X* object) : object_(object) { if (object_) object_->AddRef(); }  // NOLINT
  REF_PTR(const REF_PTR& other) : object_(other.object_) { if (object_) object_->AddRef(); }
  ~REF_PTR() { Reset(); }

  // Takes the new reference before dropping the old one, so assigning a handle
  // to itself, or to another handle of the same object, keeps it alive.
  REF_PTR& operator=(const REF_PTR& other) {
    X* incoming = other.object_;
    if (incoming) incoming->AddRef();
    Reset();
    object_ = incoming;
    return *this;
  }

  // Drops this handle's reference; the last one deletes the object.
  void Reset() {
    X* old = object_;
    object_ = nullptr;
    if (old && old->Release() == 0) Destroy(old);
  }

  X* get() const { return object_; }
  X* operator->() const { return object_; }
  X& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool operator!() const { return object_ == nullptr; }
  bool operator==(const REF_PTR& o) const { return object_ == o.object_; }
  bool operator!=(const REF_PTR& o) const { return object_ != o.object_; }

 private:
  // Kept out of line: with the delete inlined next to the counting, GCC 12
  // cannot tell the count paths apart and warns of a use after free in every
  // caller (-Wuse-after-free) where there is none.
  [[gnu::noinline]] static void Destroy(X* object) { delete object; }

  X* object_ = nullptr;
};

// A counted box owning one uncounted object, shared through
// REF_PTR<AUTO_PTR<X>>; the object dies with the box's last handle.
template <class X>
struct KAFX_API AUTO_PTR : REFS {
  X* Object;

  explicit AUTO_PTR(X* object) : Object(object) {}
  AUTO_PTR(const AUTO_PTR&) = delete;
  AUTO_PTR& operator=(const AUTO_PTR&) = delete;
  ~AUTO_PTR() override { delete Object; }
};

// The two-dimensional result array of a buffered effect: cx columns of cy
// elements, column-major, all zero at creation. The answer for the surface
// pixel (x, y) is Columns[x - Area.left][y - Area.top], so one column's rows
// are contiguous (and, in this implementation, so is the whole buffer).
template <class T>
struct KAFX_API PIXEL_OP_BUFFER : REFS, CSize {
  // Buffers of more cells are refused: 16384 x 16384 cells already take
  // 2 GiB of points, and a droplet keeps thirteen such buffers.
  static constexpr std::int64_t kMaxCells = std::int64_t(1) << 28;

  T** Columns = nullptr;
  // A serial number (KaNextBufferSerial) for the cells as they stand: no
  // other buffer ever has it, and Rewritten gives the buffer a new one.
  // Painters keep copies of cells keyed on it.
  std::uint64_t Serial = KaNextBufferSerial();

  // An effect that rewrites its cells in place calls this after it, so that
  // no copy of the old cells is taken for the new ones.
  void Rewritten() { Serial = KaNextBufferSerial(); }

  // A negative size counts as 0. When the cells cannot be allocated (or
  // exceed kMaxCells) the buffer is left with no columns: cx and cy are 0,
  // Columns is null, IsAllocated() answers false and every lookup fails.
  PIXEL_OP_BUFFER(int width, int height) {
    const std::int64_t w = width > 0 ? width : 0;
    const std::int64_t h = height > 0 ? height : 0;
    if (w == 0) return;
    allocated_ = false;
    // A zero-height area still gets its column array, so each column counts
    // as one cell here: (2^31 - 1) x 0 must not ask for 16 GiB of pointers.
    if (w > kMaxCells / (h > 0 ? h : 1)) return;
    T* cells = nullptr;
    if (h > 0) {
      // Cells are plain values whose zero bytes are the zero answer, so a
      // zero-filled block is a buffer of zero cells.
      cells = static_cast<T*>(kafx::AllocateZeroed(CellBytes(w, h)));
      if (!cells) return;
    }
    T** columns = new (std::nothrow) T*[static_cast<std::size_t>(w)];
    if (!columns) {
      kafx::FreeZeroed(cells, CellBytes(w, h));
      return;
    }
    for (std::int64_t i = 0; i < w; ++i) columns[i] = cells ? cells + i * h : nullptr;
    Columns = columns;
    cells_ = cells;
    cx = static_cast<int>(w);
    cy = static_cast<int>(h);
    allocated_ = true;
  }
  PIXEL_OP_BUFFER(const PIXEL_OP_BUFFER&) = delete;
  PIXEL_OP_BUFFER& operator=(const PIXEL_OP_BUFFER&) = delete;
  ~PIXEL_OP_BUFFER() override {
    kafx::FreeZeroed(cells_, CellBytes(cx, cy));
    delete[] Columns;
  }

  // False when the requested size could not be obtained (an empty size
  // always can).
  bool IsAllocated() const { return allocated_; }

  // All cells, column after column (cx * cy elements); null when there are none.
  T* Cells() const { return cells_; }

 private:
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "cells live in zero-filled raw memory");
  static std::size_t CellBytes(std::int64_t w, std::int64_t h) {
    return static_cast<std::size_t>(w * h) * sizeof(T);
  }

  T* cells_ = nullptr;
  bool allocated_ = true;
};

// The column span of buffer for an operation over area, by the rules of
// BUFFERED_PIXEL_OP::GetColumn below; shared with effects that keep their
// buffers elsewhere (the droplet's frames).
template <class T>
bool BufferColumn(const PIXEL_OP_BUFFER<T>* buffer, const KaRect& area, int x, int yBegin, int yEnd,
                  const T*& column, CPoint& origin) {
  column = nullptr;
  if (x < area.left || x >= area.right || yBegin < area.top || yEnd > area.bottom) return false;
  if (!buffer) return false;
  const std::int64_t i = std::int64_t(x) - area.left;
  const std::int64_t j = std::int64_t(yBegin) - area.top;
  if (i >= buffer->cx || std::int64_t(yEnd) - area.top > buffer->cy) return false;
  if (yEnd <= yBegin) {
    // An empty span reads nothing; point at its place, kept inside the column.
    static const T kNothing{};
    column = buffer->cy > 0 ? buffer->Columns[i] + (j < buffer->cy ? j : buffer->cy) : &kNothing;
  } else {
    column = buffer->Columns[i] + j;
  }
  origin = CPoint(area.left, area.top);
  return true;
}

// A pixel operation whose answers were computed in advance into Buffer.
template <class T>
struct KAFX_API BUFFERED_PIXEL_OP : virtual PIXEL_OP<T> {
  // Null until a buffer is made or shared; null as well when the buffer for
  // Area could not be allocated (every lookup then answers false).
  REF_PTR<PIXEL_OP_BUFFER<T>> Buffer;

  BUFFERED_PIXEL_OP() = default;
  // A stand-alone operation over area with a fresh zero-filled buffer.
  explicit BUFFERED_PIXEL_OP(const CRect& area) : PIXEL_OP<T>(area) { CreateBuffer(); }
  ~BUFFERED_PIXEL_OP() override = default;

  // Replaces Buffer by a new zero-filled one of Area's size; the old buffer
  // lives on for whoever shares it. Answers false (and leaves Buffer null)
  // when the cells cannot be allocated.
  bool CreateBuffer() {
    const std::int64_t width = this->Area.Width64() > 0 ? this->Area.Width64() : 0;
    const std::int64_t height = this->Area.Height64() > 0 ? this->Area.Height64() : 0;
    PIXEL_OP_BUFFER<T>* buffer = nullptr;
    if (width <= INT32_MAX && height <= INT32_MAX) {
      buffer = new (std::nothrow) PIXEL_OP_BUFFER<T>(static_cast<int>(width), static_cast<int>(height));
      if (buffer && !buffer->IsAllocated()) {
        delete buffer;
        buffer = nullptr;
      }
    }
    Buffer = REF_PTR<PIXEL_OP_BUFFER<T>>(buffer);
    return buffer != nullptr;
  }

  // Column span of stored answers for x, rows yBegin to yEnd - 1. Fails when
  // the span leaves Area or the buffer (a copy at a larger rectangle than its
  // source), or there is no buffer: column is then null and origin untouched.
  // An empty span (yBegin >= yEnd) succeeds under the same tests. Stored
  // elements are handed out unchecked; what counts as valid is the effect's.
  bool GetColumn(int x, int yBegin, int yEnd, const T*& column, CPoint& origin) const override {
    return BufferColumn(Buffer.get(), this->Area, x, yBegin, yEnd, column, origin);
  }

  // GetColumn, with extent = the buffer's size (cx, cy).
  bool GetColumnSpan(int x, int yBegin, int yEnd, const T*& column, CPoint& origin,
                     CSize& extent) const override {
    if (!BUFFERED_PIXEL_OP::GetColumn(x, yBegin, yEnd, column, origin)) return false;
    extent = CSize(Buffer->cx, Buffer->cy);
    return true;
  }

  // False as well without a buffer: one too large to allocate (more than
  // kMaxCells, or more than memory holds) leaves the effect answering false
  // everywhere, and a painter paints it as pixels without a source.
  bool IsComplete() const override { return PIXEL_OP<T>::IsComplete() && Buffer; }
};

}  // namespace kafx
