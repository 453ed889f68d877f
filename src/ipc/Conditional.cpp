/*
 * Lets threads sleep until another thread signals them, with one event per wait. wait() queues a
 * record of its event, gives up the caller's lock, blocks on the event and takes the lock back;
 * notify() signals events from the front of that queue. The queue has a mutex of its own, guard_,
 * so notifying does not need the caller's lock.
 */
#include "ipc/Conditional.h"

#include <list>

#include "Platform.h"
#include "errors/MrxError.h"
#include "ipc/Error.h"

namespace ipc {

namespace {

struct Waiter {
    platform::Handle event;
    bool linked;
};

}  // namespace

class Conditional::Impl {
  public:
    explicit Impl(Conditional& owner) : owner_(owner) {}

    void wait(Mutex::Lock& lock, std::uint32_t milliseconds);
    void notify(bool all);

  private:
    // Unlinks the record (unless a notifier did) and closes its event; runs at most once per wait.
    class Record {
      public:
        Record(Impl& impl, platform::Handle event) : impl_(impl), waiter_{event, true} {
            Mutex::Lock guard(impl_.guard_);
            impl_.waiters_.push_back(&waiter_);
        }
        ~Record() { forget(); }
        void forget() noexcept {
            if (!waiter_.event) return;
            {
                Mutex::Lock guard(impl_.guard_);
                if (waiter_.linked) impl_.waiters_.remove(&waiter_);
                waiter_.linked = false;
            }
            platform::closeEvent(waiter_.event);
            waiter_.event = nullptr;
        }

      private:
        Impl& impl_;
        Waiter waiter_;
    };

    Conditional& owner_;
    std::list<Waiter*> waiters_;
    Mutex guard_;
};

void Conditional::Impl::wait(Mutex::Lock& lock, std::uint32_t milliseconds) {
    IPC_ASSERT(&lock.mutex() == &owner_);
    platform::Handle event = platform::createEvent();
    if (!event) IPC_THROW(PlatformError);
    Record record(*this, event);
    // The record is queued before the lock is given up and its event stays set once signalled, so
    // a notify() that comes before waitEvent is not lost.
    Mutex::Unlock unlock(lock);
    try {
        platform::waitEvent(event, milliseconds);
    } catch (...) {
        // Unlinks before unlock takes the mutex back; otherwise a timed-out waiter, still blocked
        // on the mutex, could use up a notification.
        record.forget();
        throw;
    }
    record.forget();
}

void Conditional::Impl::notify(bool all) {
    for (;;) {
        Mutex::Lock guard(guard_);
        if (waiters_.empty()) return;
        Waiter* first = waiters_.front();
        IPC_ASSERT(first->event != nullptr);
        // Signalled under guard_, which forget() needs before it closes the event, so handle and
        // record stay valid here. On failure the waiter stays queued.
        if (!platform::setEvent(first->event)) IPC_THROW(PlatformError);
        waiters_.pop_front();
        first->linked = false;
        platform::yield();
        if (!all) return;
    }
}

Conditional::Conditional() : impl_(new Impl(*this)) {}

Conditional::~Conditional() = default;

void Conditional::wait(Mutex::Lock& lock, std::uint32_t milliseconds) { impl_->wait(lock, milliseconds); }

void Conditional::notify(bool all) { impl_->notify(all); }

}  // namespace ipc
