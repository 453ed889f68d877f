#pragma once

// Follows the runtime package's installation through the shared-memory mailbox and moves the progress
// screen's bar: the worker (run) reads the mailbox every 100 ms and turns the operations into a weighted
// share of the whole, and a 100 ms timer advances the bar while an operation runs.
//
// Threads: construct, start and stop on one thread (the run sequence's); run() on the worker;
// setPosition() from the worker and the timer. One operation sequence per controller.

#include <atomic>
#include <cstdint>

#include "ProgressSink.h"
#include "ipc/Conditional.h"
#include "ipc/Runnable.h"
#include "ipc/Thread.h"
#include "progress/OperationMailbox.h"
#include "progress/Progress.h"

namespace progress {
class OperationSequence;
}

class ProgressController : public ipc::Runnable, public progress::ProgressUpdater {
  public:
    static constexpr std::uint32_t kRange = 1000;

    enum class RunState {
        Running = 0,        // no sequence has ended yet (also before the worker begins)
        SequenceEnded = 2,  // the worker's sequence is over, by its end or by failure
        Stopped = 3,        // stop() has run
    };

    // Creates the mailbox, empty; starts no thread. `sink` must outlive the controller. `mailboxName`
    // is for tests. Throws MrxError<ipc::PlatformError> when the mailbox cannot be created.
    explicit ProgressController(ProgressSink& sink, const char* mailboxName = progress::kMailboxName);
    // Stops as stop() does.
    ~ProgressController() override;
    ProgressController(const ProgressController&) = delete;
    ProgressController& operator=(const ProgressController&) = delete;

    // Starts the worker on its own thread and keeps its id. At most once. Throws what ipc::Thread throws.
    void start();
    // The worker: one operation sequence until the package reports its end or stop() ends it; failures
    // are logged, never thrown.
    void run() override;
    // Ends the sequence, waits for the worker, and leaves {0, 0} in the mailbox. Only on the
    // constructing thread; failures are logged, never thrown. Repeated calls return at once.
    void stop();

    std::uint32_t position() const override { return position_.load(); }
    std::uint32_t range() const override { return kRange; }
    // Shows `value` (at most the range) as a percentage in the sink.
    void setPosition(std::uint32_t value) override;
    // All operations complete: the bar keeps its last value, the completion screen follows.
    void done() override {}

    RunState runState() const;

  private:
    void resetMailbox();

    const ipc::ThreadId ctorThread_;
    ProgressSink& sink_;
    progress::OperationMailbox mailbox_;
    ipc::ThreadId worker_ = ipc::kNoThread;
    mutable ipc::Conditional monitor_;  // guards current_ and runState_
    progress::OperationSequence* current_ = nullptr;
    RunState runState_ = RunState::Running;
    std::atomic<std::uint32_t> position_{0};
    bool stopped_ = false;
};
