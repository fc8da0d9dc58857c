#include "kafx/platform/detail/gdi_registry.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace kafx {

namespace {

struct Registry {
  std::mutex lock;
  // Indexed by the value of GdiKind, so a new kind needs a larger array.
  std::unordered_set<const void*> live[3];
  std::size_t calls[KaGdiDiagnostics::CALL_KINDS] = {};
  bool armed[KaGdiDiagnostics::CALL_KINDS] = {};
  unsigned skip[KaGdiDiagnostics::CALL_KINDS] = {};
};

// Built on first use, so objects made during static initialisation are
// counted too, and never destroyed, so handles released during exit still
// find it.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// The cast to int catches negative values; CALL_KINDS itself is refused because it is the length
// of the arrays.
bool ValidCall(KaGdiDiagnostics::CALL call) { return int(call) >= 0 && call < KaGdiDiagnostics::CALL_KINDS; }

std::size_t LiveCount(kafx::detail::GdiKind kind) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.live[int(kind)].size();
}

}  // namespace

namespace detail {

bool GdiCallFails(KaGdiDiagnostics::CALL call) {
  if (!ValidCall(call)) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  ++r.calls[call];
  if (!r.armed[call]) return false;
  // With skip 1, the first call lowers it to 0 and passes, the second disarms and fails, and later
  // calls pass again.
  if (r.skip[call] > 0) {
    --r.skip[call];
    return false;
  }
  r.armed[call] = false;
  return true;
}

bool RegisterGdiObject(GdiKind kind, const void* object) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  try {
    // Also false for an address already recorded. Running out of memory becomes false as well, so
    // a creator can delete its object and answer null.
    return r.live[int(kind)].insert(object).second;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool UnregisterGdiObject(GdiKind kind, const void* object) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.live[int(kind)].erase(object) == 1;
}

// Compares the address without reading through it, so a handle whose object is gone can be asked
// about.
bool IsLiveGdiObject(GdiKind kind, const void* object) {
  if (!object) return false;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.live[int(kind)].count(object) == 1;
}

}  // namespace detail

namespace KaGdiDiagnostics {

std::size_t Calls(CALL call) {
  if (!ValidCall(call)) return 0;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.calls[call];
}

void FailCall(CALL call, unsigned skip) {
  if (!ValidCall(call)) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.armed[call] = true;
  r.skip[call] = skip;
}

void Reset() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (int i = 0; i < CALL_KINDS; ++i) {
    r.calls[i] = 0;
    r.armed[i] = false;
    r.skip[i] = 0;
  }
}

std::size_t LiveDeviceContexts() { return LiveCount(kafx::detail::GdiKind::DEVICE_CONTEXT); }
std::size_t LiveBitmaps() { return LiveCount(kafx::detail::GdiKind::BITMAP); }
std::size_t LiveGlobalBlocks() { return LiveCount(kafx::detail::GdiKind::GLOBAL_BLOCK); }

}  // namespace KaGdiDiagnostics

}  // namespace kafx
