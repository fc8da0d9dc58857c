#pragma once

// KaRGBImagePointer: a shared JPEG or PNG image for code that reads single
// pixels. Construction reads only the header (the size, and whether the file
// can be read); the pixels are decoded as red, green, blue bytes the first
// time they are asked for and kept until the object dies. Share it through
// REF_PTR<KaRGBImagePointer>; the last handle deletes it.
//
// The reader is chosen by the file's extension, ignoring case: ".jpg" and
// ".jpe" for JPEG, ".png" for PNG. Any other name (".jpeg" too) has no format
// and no file is ever opened for it. Files come from the current KaWinApp.
//
// JPEG pixels come as stored: an EXIF orientation is not applied, since the
// size read from the header at construction is the size of the pixels and
// of the image the older readers define (KaLoadImage turns them).
//
// Not synchronised: the pixel cache is filled by const calls, so one object
// must not be used from two threads at once.

#include "kafx/base/ka_string.h"
#include "kafx/framework/buffers.h"
#include "kafx/platform/export.h"
#include "kafx/platform/types.h"

namespace kafx {

class KAFX_API KaRGBImagePointer : public REFS {
 public:
  enum IMAGE_FORMAT { NO_FORMAT = -1, JPEG_FORMAT = 0, PNG_FORMAT = 1 };

  // Reads the header of file; decodes nothing. A null name gives an empty
  // FileName and no format.
  explicit KaRGBImagePointer(const char* file);
  KaRGBImagePointer(const KaRGBImagePointer&) = delete;
  KaRGBImagePointer& operator=(const KaRGBImagePointer&) = delete;
  ~KaRGBImagePointer() override;

  // The pixels, GetWidth() x GetHeight() x 3 bytes, red first, rows top-down,
  // decoded on the first call and owned by this object. Null when they
  // cannot be decoded; a failed decode is tried again, reopening the file, on
  // the next call. A decode whose size differs from the header read at
  // construction (the file changed since) counts as failed, so the buffer
  // always has the size the accessors report.
  const unsigned char* GetPixels() const;

  // The colour of pixel (x, y) as 0x00BBGGRR (red in the low byte). 0 outside
  // the image or when the pixels cannot be decoded.
  DWORD GetPixel(int x, int y) const;

  // Whether the header could be read.
  bool IsValid() const { return Valid; }
  // The size the header gave; 0 x 0 when it could not be read.
  unsigned GetWidth() const { return Width; }
  unsigned GetHeight() const { return Height; }

 protected:
  int Format = NO_FORMAT;
  bool Valid = false;
  unsigned Width = 0;
  unsigned Height = 0;
  // The decoded pixels once GetPixels succeeded, else null; released with free.
  mutable unsigned char* Pixels = nullptr;
  KaString FileName;
};

}  // namespace kafx
