#pragma once

// The application's file service. The image readers never open a path
// themselves (except the memory map of ExtractColorData): they ask the current
// application object, a KaWinApp, for a KaFile. An application that keeps its
// images in a resource folder or an archive installs its own KaWinApp and
// resolves names as it likes; the default one opens names as paths.

#include <cstddef>
#include <cstdio>

#include "kafx/platform/export.h"

namespace kafx {

// An open file as a file service hands it out. KaFile handles count their
// references to it; the last handle deletes it (and so closes the file).
class KAFX_API KaOpenFile {
 public:
  KaOpenFile() = default;
  KaOpenFile(const KaOpenFile&) = delete;
  KaOpenFile& operator=(const KaOpenFile&) = delete;
  virtual ~KaOpenFile();

  // Whether the file can be read.
  virtual bool IsOpen() const = 0;
  // Reads up to count items of size bytes into buffer, as fread does, and
  // answers the number of whole items read.
  virtual std::size_t Read(void* buffer, std::size_t size, std::size_t count) = 0;
  // The file's standard I/O stream, or null when the file has none.
  virtual std::FILE* GetStream() = 0;

 private:
  friend class KaFile;
  int refs_ = 0;
};

// A value handle to an open file: copies share the file, and the file is
// closed when the last handle lets go. A default-made handle holds nothing.
class KAFX_API KaFile {
 public:
  KaFile() = default;
  // Takes the first reference to object (which may be null).
  explicit KaFile(KaOpenFile* object);
  KaFile(const KaFile& other);
  KaFile& operator=(const KaFile& other);
  ~KaFile();

  // True when the handle holds a file that can be read. Read and GetStream
  // are usable only then.
  bool IsOpen() const;
  // Reads the next count items of size bytes, as fread does; answers the
  // number of whole items read (0 when the handle is not open).
  std::size_t Read(void* buffer, std::size_t size, std::size_t count);
  // The file's standard I/O stream, at its first byte when the file was just
  // opened; null when the handle is not open or the file has no stream.
  std::FILE* GetStream();

 private:
  void Reset();
  KaOpenFile* object_ = nullptr;
};

// The application object, as far as kafx needs one: its file service.
class KAFX_API KaWinApp {
 public:
  KaWinApp() = default;
  virtual ~KaWinApp();

  // Opens the file called name for reading. The flags say how the caller
  // will use the file, so that a service can serve each use cheaply:
  //   binary     true: the bytes as stored, with no text translation. kafx
  //              always passes true.
  //   headerOnly true: the caller reads a few bytes from the start through
  //              Read and needs no stream (a service may then answer with a
  //              handle whose GetStream is null). false: the whole file goes
  //              to a decoder, so the handle must have a stream positioned at
  //              the first byte.
  // kafx passes (true, true) for BMP headers and (true, false) for PNG and
  // JPEG files. On failure the handle is not open.
  //
  // This default service takes name as a path, opens only regular files
  // (a directory, a device or a pipe is not open) and honours both flags by
  // always giving a binary stream.
  virtual KaFile GetFile(const char* name, bool binary, bool headerOnly) const;

  // The application object whose file service the image readers use: the one
  // given to SetCurrent, or the default service when none is set. The readers
  // ask for it on every call, so a replacement takes effect at once.
  static const KaWinApp& Current();
  // Installs app as the current application object; null restores the
  // default. app is not owned and must outlive its use. Not synchronised:
  // set it before images are read.
  static void SetCurrent(const KaWinApp* app);
};

}  // namespace kafx
