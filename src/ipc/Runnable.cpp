/*
 * Gives a runnable single-use ownership: run() hands this to a local unique_ptr, so nothing may
 * touch the wrapper afterwards.
 */
#include "ipc/Runnable.h"

#include <memory>

#include "Platform.h"

namespace ipc {

RunnableOwner::RunnableOwner(Runnable* owned) : owned_(owned) { IPC_ASSERT(owned != nullptr); }

RunnableOwner::~RunnableOwner() { delete owned_; }

void RunnableOwner::run() {
    std::unique_ptr<RunnableOwner> self(this);
    owned_->run();
}

}  // namespace ipc
