#pragma once

// A gate every zero-filled block passes before it is allocated, so that a
// test can make any chosen allocation fail (operator new it replaces itself).
// Unset, the gate costs one load of a pointer per allocation.

#include <cstddef>

namespace kafx::detail {

// Answers whether an allocation of bytes may go ahead; false makes
// AllocateZeroed answer null, as when memory runs out.
using AllocationGate = bool (*)(std::size_t bytes);

// Installs gate (null removes it) and answers the gate it replaces. Not
// guarded: set it while no other thread allocates.
AllocationGate SetAllocationGate(AllocationGate gate);

}  // namespace kafx::detail
