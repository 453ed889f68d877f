#include "ipc/ThreadPool.h"

#include <algorithm>
#include <exception>

#include "Platform.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace ipc {

class ThreadPool::Job : public Runnable {
  public:
    Job(ThreadPool& pool, Runnable* action, bool ownsAction)
        : pool_(pool), action_(action), ownsAction_(ownsAction) {}
    ~Job() override {
        if (ownsAction_) delete action_;
    }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    const Runnable* action() const noexcept { return action_; }

    void run() override {
        runLogged(MRX_SITE, [&] { action_->run(); });
        // The action is destroyed before its slot is given back, so that once waitAll or the pool's
        // destructor returns no code of any action runs any more.
        const Runnable* identity = action_;
        if (ownsAction_) {
            delete action_;
            action_ = nullptr;
            ownsAction_ = false;
        }
        Mutex::Lock lock(pool_.monitor_);
        auto entry = std::find(pool_.running_.begin(), pool_.running_.end(), identity);
        if (entry != pool_.running_.end()) pool_.running_.erase(entry);
        pool_.monitor_.notify(true);
    }

  private:
    ThreadPool& pool_;
    Runnable* action_;
    bool ownsAction_;
};

ThreadPool::ThreadPool(unsigned capacity) : capacity_(capacity) { dispatcher_ = Thread::start(this, false); }

ThreadPool::~ThreadPool() {
    runLogged(MRX_SITE, [&] {
        std::deque<Job*> dropped;
        {
            Mutex::Lock lock(monitor_);
            accepting_ = false;
            dropped.swap(pending_);
            monitor_.notify(true);
        }
        for (Job* job : dropped) delete job;
        Thread::join(dispatcher_);
        Mutex::Lock lock(monitor_);
        while (!running_.empty()) monitor_.wait(lock);
    });
}

bool ThreadPool::add(Runnable* action) {
    IPC_ASSERT(action != nullptr);
    std::unique_ptr<Job> job(new Job(*this, action, true));
    Mutex::Lock lock(monitor_);
    if (!accepting_) return false;
    pending_.push_back(job.release());
    monitor_.notify(true);
    return true;
}

// The dispatcher moves a job between the lists under one hold of the lock, so a waiter cannot find
// both empty in between. An action must not call this: its own entry stays until it has returned.
void ThreadPool::waitAll() {
    Mutex::Lock lock(monitor_);
    while (!running_.empty() || !pending_.empty()) monitor_.wait(lock);
}

void ThreadPool::run() {
    Mutex::Lock lock(monitor_);
    while (accepting_) {
        while (accepting_ && (pending_.empty() || running_.size() >= capacity_)) monitor_.wait(lock);
        if (!accepting_) break;
        Job* job = pending_.front();
        pending_.pop_front();
        const Runnable* identity = job->action();
        running_.push_back(identity);
        if (!runLogged<std::exception>(MRX_SITE, [&] { Thread::start(job, true); })) {
            // The job is gone with its action; give the slot back so that waiters do not hang.
            running_.erase(std::find(running_.begin(), running_.end(), identity));
        }
        monitor_.notify(true);
    }
}

}  // namespace ipc
