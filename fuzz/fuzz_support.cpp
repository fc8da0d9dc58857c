/*
 * Carries fuzz inputs to readers that need a path, and decodes parameters from an input's front.
 * WriteScratch settles on a folder once, records each path in a process-wide list and overwrites
 * that file on every call, so a returned path shows new contents after the next call with the same
 * extension. The list's destructor unlinks the files at normal exit.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KAFX_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAFX_FUZZ_ASAN 1
#endif
#endif
#if defined(KAFX_FUZZ_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <deque>

namespace kafx::fuzz {
namespace {

std::string ScratchFolder() {
  // Unset, empty or unwritable candidates are skipped; if even /tmp fails, the current directory
  // is used.
  const char* candidates[] = {std::getenv("KAFX_FUZZ_TMP"), "/dev/shm", std::getenv("TMPDIR"), "/tmp"};
  for (const char* folder : candidates) {
    struct stat info;
    if (folder && *folder && ::stat(folder, &info) == 0 && S_ISDIR(info.st_mode) && ::access(folder, W_OK) == 0) {
      return folder;
    }
  }
  return ".";
}

struct ScratchFiles {
  // Short strings keep their characters inside the object, so moving one would invalidate a
  // c_str() already handed out.
  std::deque<std::string> paths;  // a deque: returned paths stay put
  ~ScratchFiles() {
    for (const std::string& path : paths) ::unlink(path.c_str());
  }
};

ScratchFiles& Files() {
  static ScratchFiles files;
  return files;
}

}  // namespace

const char* WriteScratch(const std::uint8_t* data, std::size_t size, const char* extension) {
  static const std::string folder = ScratchFolder();
  const std::string path = folder + "/kafx-fuzz-" + std::to_string(::getpid()) + extension;
  std::deque<std::string>& paths = Files().paths;
  const std::string* known = nullptr;
  for (const std::string& p : paths) {
    if (p == path) known = &p;
  }
  if (!known) {
    paths.push_back(path);
    known = &paths.back();
  }

  // O_TRUNC keeps a shorter input from ending in the previous one's tail.
  const int fd = ::open(known->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail(__FILE__, __LINE__, "the scratch file cannot be opened");
  std::size_t written = 0;
  // write may take only part of the bytes; size 0 skips the loop and leaves an empty file.
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n <= 0) Fail(__FILE__, __LINE__, "the scratch file cannot be written");
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return known->c_str();
}

bool Addressable(const void* data, std::size_t size) {
#if defined(KAFX_FUZZ_ASAN)
  return size == 0 || __asan_region_is_poisoned(const_cast<void*>(data), size) == nullptr;
#else
  (void)data;
  (void)size;
  return true;
#endif
}

void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

std::uint8_t InputReader::Byte() {
  if (used_ >= size_) return 0;
  return data_[used_++];
}

std::int32_t InputReader::Int32() {
  std::uint32_t value = 0;
  // Bytes 2C 01 00 00 give 0x12C = 300; bytes missing at the end count as zero.
  for (int i = 0; i < 4; ++i) value |= std::uint32_t(Byte()) << (8 * i);
  return static_cast<std::int32_t>(value);
}

CRect InputReader::Rect() {
  CRect rect;
  // Uses 5 bytes when odd, 17 otherwise. The edges are not ordered, so left may exceed right.
  if (Byte() & 1) {
    rect.left = SignedByte();
    rect.top = SignedByte();
    rect.right = SignedByte();
    rect.bottom = SignedByte();
  } else {
    rect.left = Int32();
    rect.top = Int32();
    rect.right = Int32();
    rect.bottom = Int32();
  }
  return rect;
}

}  // namespace kafx::fuzz
