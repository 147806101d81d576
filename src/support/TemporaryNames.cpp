#include "support/TemporaryNames.h"

#include <atomic>

namespace tagwright {

namespace {
std::atomic<ITemporaryNames*> gNames{nullptr};
}

ITemporaryNames* TemporaryNames() { return gNames.load(); }

void SetTemporaryNames(ITemporaryNames* Names) { gNames.store(Names); }

}  // namespace tagwright
