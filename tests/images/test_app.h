#pragma once

// An application object for tests: serves files through the default service
// (names as paths) and counts what was asked of it. While it lives it is the
// current application object.

#include <cctype>
#include <string>
#include <vector>

#include "kafx/base/file_service.h"

class CountingApp : public KaWinApp {
 public:
  struct Request {
    std::string name;
    bool binary;
    bool headerOnly;
  };

  CountingApp() { KaWinApp::SetCurrent(this); }
  CountingApp(const CountingApp&) = delete;
  CountingApp& operator=(const CountingApp&) = delete;
  ~CountingApp() override { KaWinApp::SetCurrent(nullptr); }

  KaFile GetFile(const char* name, bool binary, bool headerOnly) const override {
    requests.push_back({name ? name : "", binary, headerOnly});
    return KaWinApp::GetFile(name, binary, headerOnly);
  }

  int Opens() const { return static_cast<int>(requests.size()); }

  mutable std::vector<Request> requests;
};

// A readable case name as GoogleTest accepts it: letters and digits, the rest
// as underscores.
inline std::string ParamName(std::string name) {
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}
