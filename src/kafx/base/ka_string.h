#pragma once

// KaString: the small string the file readers use to pick a reader by the
// file's extension.

#include <string>

#include "kafx/platform/export.h"

namespace kafx {

class KAFX_API KaString {
 public:
  KaString() = default;
  KaString(const char* text) : text_(text ? text : "") {}  // NOLINT
  KaString(std::string text) : text_(std::move(text)) {}   // NOLINT

  // Equality with text, ignoring the case of ASCII letters (".BMP" equals
  // ".bmp"), since file extensions are compared. A null text equals "".
  bool equi(const char* text) const;

  const char* c_str() const { return text_.c_str(); }
  const std::string& str() const { return text_; }
  bool IsEmpty() const { return text_.empty(); }
  int GetLength() const { return static_cast<int>(text_.size()); }

  bool operator==(const KaString& o) const { return text_ == o.text_; }
  bool operator!=(const KaString& o) const { return text_ != o.text_; }

 private:
  std::string text_;
};

// The extension of name with its leading dot ("picture.png" gives ".png"),
// taken after the last dot of the last path component; "" when there is none
// or name is null. "dir.d/file" has no extension.
KAFX_API KaString ExtractFileExt(const char* name);

}  // namespace kafx
