#pragma once

#include <deque>
#include <list>
#include <memory>

#include "ipc/Conditional.h"
#include "ipc/Runnable.h"
#include "ipc/Thread.h"

namespace ipc {

// Runs added actions, at most `capacity` at once, in the order added, each on a fresh thread of its
// own. Thread-safe; actions may add further actions.
class ThreadPool : public Runnable {
  public:
    class Job;

    // Starts the dispatcher thread. `capacity` is at least 1.
    explicit ThreadPool(unsigned capacity);
    // Refuses new actions, destroys pending ones unrun, waits for the running ones to end (and be
    // destroyed). Never throws.
    ~ThreadPool() override;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Takes ownership of `action` (not null). False once destruction has begun; the action is then
    // destroyed without running.
    bool add(Runnable* action);
    bool add(std::unique_ptr<Runnable> action) { return add(action.release()); }
    // Returns when nothing is pending or running.
    void waitAll();

    // The dispatcher; runs on the pool's own thread only.
    void run() override;

  private:
    Conditional monitor_;
    std::deque<Job*> pending_;
    std::list<const Runnable*> running_;
    ThreadId dispatcher_ = kNoThread;
    unsigned capacity_;
    bool accepting_ = true;
};

}  // namespace ipc
