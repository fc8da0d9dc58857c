#include "kafx/images/image_dimensions.h"

#include "kafx/base/ka_string.h"
#include "kafx/images/bmp_file.h"
#include "kafx/images/rgb_image_pointer.h"

namespace kafx {

bool GetImageDimensions(const char* file, unsigned* width, unsigned* height) {
  const KaString extension = ExtractFileExt(file);
  if (extension.equi(".BMP")) return GetBmpDimensions(file, width, height);
  if (!extension.equi(".jpg") && !extension.equi(".jpe") && !extension.equi(".png")) return false;
  // Only the header is read; the object is never shared, so it lives here.
  const KaRGBImagePointer image(file);
  const bool valid = image.IsValid();
  if (width) *width = valid ? image.GetWidth() : 400;
  if (height) *height = valid ? image.GetHeight() : 32;
  return true;
}

}  // namespace kafx
