#include "kafx/base/ka_string.h"

#include <cstring>

namespace kafx {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

bool KaString::equi(const char* text) const {
  if (!text) text = "";
  const std::size_t n = std::strlen(text);
  if (n != text_.size()) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (LowerAscii(text_[i]) != LowerAscii(text[i])) return false;
  }
  return true;
}

KaString ExtractFileExt(const char* name) {
  if (!name) return KaString();
  const char* dot = nullptr;
  for (const char* p = name; *p; ++p) {
    // A slash drops dots seen in directory names: "a.b/c.tar.gz" ends with dot at ".gz", "a.b/c"
    // with null.
    if (*p == '/') dot = nullptr;
    else if (*p == '.') dot = p;
  }
  return KaString(dot ? dot : "");
}

}  // namespace kafx
