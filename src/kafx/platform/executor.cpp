#include "kafx/platform/executor.h"

namespace kafx {

// Out of line, so the class's type information lives in the library.
KaExecutor::~KaExecutor() = default;

double KaExecutor::SharingThreshold() const { return kafx::kLeastSharedNanoseconds; }

}  // namespace kafx
