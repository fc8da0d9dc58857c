#include "kafx/framework/buffers.h"

#include <atomic>

namespace kafx {

std::uint64_t KaNextBufferSerial() {
  // One counter for the whole process (kept out of line so that the library
  // and the application never count apart); 64 bits never wrap in practice.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace kafx
