#pragma once

// MappedFile: a read-only memory map of a whole file, made and released in
// one scope. ExtractColorData reads BMP rows straight out of it, so only the
// rows it needs are ever touched.

#include "kafx/platform/types.h"

namespace kafx::detail {

class MappedFile {
 public:
  // Maps the regular file at path read-only. There is no view (View null,
  // Size 0) when path is null, the file cannot be opened, is not a regular
  // file, is empty, is 4 GiB or larger, or cannot be mapped.
  explicit MappedFile(const char* path);
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // The first byte of the file, or null when there is no view.
  const unsigned char* View = nullptr;
  // The file's length in bytes when there is a view; 0 otherwise.
  DWORD Size = 0;
};

}  // namespace kafx::detail
