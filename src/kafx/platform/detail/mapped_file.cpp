#include "kafx/platform/detail/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace kafx::detail {

MappedFile::MappedFile(const char* path) {
  if (!path) return;
  // O_NONBLOCK keeps open() from waiting on a FIFO; only regular files are
  // mapped anyway.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  struct stat info;
  // Sizes are 32-bit: a file of 4 GiB or more is not mapped. An empty file
  // has nothing to map.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<std::uint64_t>(info.st_size) <= UINT32_MAX) {
    void* view = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (view != MAP_FAILED) {
      View = static_cast<const unsigned char*>(view);
      Size = static_cast<DWORD>(info.st_size);
    }
  }
  // The mapping outlives the descriptor.
  ::close(fd);
}

MappedFile::~MappedFile() {
  if (View) ::munmap(const_cast<unsigned char*>(View), Size);
}

}  // namespace kafx::detail
