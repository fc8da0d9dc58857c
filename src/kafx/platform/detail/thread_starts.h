#pragma once

// For tests of the pool: makes starting a thread fail, as it does when the
// system refuses one, so the caller's-thread fallback can be checked.

namespace kafx {
namespace detail {

// After starts more threads have been started, every start fails; a
// negative value (the default) lets every start through.
void LimitThreadStarts(int starts);

// Counts one start; false when the limit refuses it.
bool ThreadStartAllowed();

}  // namespace detail
}  // namespace kafx
