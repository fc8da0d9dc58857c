#include "kafx/base/file_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace kafx {

namespace {

// A file of the default service: a stdio stream over a regular file.
class StdioFile final : public KaOpenFile {
 public:
  explicit StdioFile(std::FILE* stream) : stream_(stream) {}
  ~StdioFile() override {
    if (stream_) std::fclose(stream_);
  }

  bool IsOpen() const override { return stream_ != nullptr; }
  std::size_t Read(void* buffer, std::size_t size, std::size_t count) override {
    if (!stream_ || !buffer) return 0;
    return std::fread(buffer, size, count, stream_);
  }
  std::FILE* GetStream() override { return stream_; }

 private:
  std::FILE* stream_;
};

// Opens path for reading when it names a regular file. Anything else is
// refused: reading a directory fails late and obscurely, and a pipe or a
// device could block a decoder for ever.
std::FILE* OpenRegularFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // O_NONBLOCK only kept open() from waiting on a FIFO; reads of a regular
  // file never block, but clear it so the stream behaves as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* stream = ::fdopen(fd, "rb");
  if (!stream) ::close(fd);
  return stream;
}

const KaWinApp* g_current = nullptr;

}  // namespace

KaOpenFile::~KaOpenFile() = default;

KaFile::KaFile(KaOpenFile* object) : object_(object) {
  if (object_) ++object_->refs_;
}

KaFile::KaFile(const KaFile& other) : object_(other.object_) {
  if (object_) ++object_->refs_;
}

KaFile& KaFile::operator=(const KaFile& other) {
  // Take the new reference first: assigning a handle to itself keeps the file.
  KaOpenFile* incoming = other.object_;
  if (incoming) ++incoming->refs_;
  Reset();
  object_ = incoming;
  return *this;
}

KaFile::~KaFile() { Reset(); }

void KaFile::Reset() {
  KaOpenFile* old = object_;
  object_ = nullptr;
  if (old && --old->refs_ == 0) delete old;
}

bool KaFile::IsOpen() const { return object_ && object_->IsOpen(); }

std::size_t KaFile::Read(void* buffer, std::size_t size, std::size_t count) {
  return IsOpen() ? object_->Read(buffer, size, count) : 0;
}

std::FILE* KaFile::GetStream() { return IsOpen() ? object_->GetStream() : nullptr; }

KaWinApp::~KaWinApp() = default;

KaFile KaWinApp::GetFile(const char* name, bool /*binary*/, bool /*headerOnly*/) const {
  if (!name || !*name) return KaFile();
  std::FILE* stream = OpenRegularFile(name);
  if (!stream) return KaFile();
  StdioFile* file = new (std::nothrow) StdioFile(stream);
  if (!file) {
    std::fclose(stream);
    return KaFile();
  }
  return KaFile(file);
}

const KaWinApp& KaWinApp::Current() {
  static const KaWinApp fallback;
  return g_current ? *g_current : fallback;
}

void KaWinApp::SetCurrent(const KaWinApp* app) { g_current = app; }

}  // namespace kafx
