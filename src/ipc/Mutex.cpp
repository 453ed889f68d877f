#include "ipc/Mutex.h"

#include <exception>

#include "Platform.h"
#include "errors/MrxError.h"
#include "ipc/Error.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace ipc {

void* Mutex::create() {
    void* impl = platform::createMutex();
    if (!impl) IPC_THROW(PlatformError);
    return impl;
}

void Mutex::release(void* impl) {
    IPC_ASSERT(impl != nullptr);
    if (!platform::releaseMutex(impl)) IPC_THROW(PlatformError);
}

void Mutex::destroy(void* impl) {
    IPC_ASSERT(impl != nullptr);
    if (!platform::closeMutex(impl)) IPC_THROW(PlatformError);
}

Mutex::Mutex() : impl_(create()) {}

Mutex::~Mutex() {
    runLogged(MRX_SITE, [&] {
        if (state_) {
            // The lock still held takes over the system mutex and closes it when it ends.
            *state_ = kMutexGone;
        } else {
            destroy(impl_);
        }
    });
}

Mutex::Lock::Lock(Mutex& mutex)
    : mutex_(mutex), impl_(mutex.impl_), state_(kLockHeld), owner_(platform::currentThreadId()) {
    IPC_ASSERT(owner_ != 0);
    IPC_ASSERT(impl_ != nullptr);
    platform::acquireMutex(impl_);
    // Read only after the acquisition, since other holders change state_. When nested, the outer
    // Lock saves null and the inner one the outer's state word, which it puts back at its end.
    previous_ = mutex_.state_;
    mutex_.state_ = &state_;
}

Mutex::Lock::~Lock() {
    IPC_ASSERT(platform::currentThreadId() == owner_);
    if (state_ == kLockHeld) {
        // Locks of one thread form a stack; anything else would corrupt the mutex's chain.
        IPC_ASSERT(mutex_.state_ == &state_);
        mutex_.state_ = previous_;
        runLogged(MRX_SITE, [&] { release(impl_); });
    } else {
        IPC_ASSERT(state_ == kMutexGone);
        runLogged(MRX_SITE, [&] {
            release(impl_);
            destroy(impl_);
        });
    }
}

Mutex::Unlock::Unlock(Lock& lock) : lock_(lock) {
    IPC_ASSERT(platform::currentThreadId() == lock.owner_);
    IPC_ASSERT(lock.state_ == kLockHeld);
    IPC_ASSERT(lock.mutex_.state_ == &lock.state_);
    lock.mutex_.state_ = lock.previous_;
    release(lock.impl_);
}

Mutex::Unlock::~Unlock() {
    runLogged(MRX_SITE, [&] {
        platform::acquireMutex(lock_.impl_);
        lock_.previous_ = lock_.mutex_.state_;
        lock_.mutex_.state_ = &lock_.state_;
    });
}

}  // namespace ipc
