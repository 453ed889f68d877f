#pragma once

// One run of the progress reader: turns the mailbox reports {operation id, state} into chunk moves of
// the weighted progress, and while an operation runs lets a timer advance its chunk with elapsed time.
//
// handle(), follow() and the timer clean-up run on the progress worker only; finish() and isFinished()
// may be called from any thread. The timer thread reaches only the chunked progress, which has its own
// lock.

#include <atomic>
#include <cstdint>
#include <memory>

#include "ipc/Timer.h"
#include "progress/ChunkedProgress.h"
#include "progress/Operations.h"
#include "progress/ProgressUpdaterRunnable.h"

namespace progress {

class OperationMailbox;

class OperationSequence {
  public:
    static constexpr std::uint32_t kPollMilliseconds = 100;
    static constexpr std::uint32_t kTimerMilliseconds = 100;

    // The chunks of the installation's operations, driving `target`, which must outlive the sequence.
    // `clock` (milliseconds) times the running operation; empty for the performance counter.
    explicit OperationSequence(ProgressUpdater& target, Clock clock = {},
                               std::uint32_t timerMilliseconds = kTimerMilliseconds);
    // Stops the timer of a running operation.
    ~OperationSequence();
    OperationSequence(const OperationSequence&) = delete;
    OperationSequence& operator=(const OperationSequence&) = delete;

    // Applies one report. Reports with state 0, with id 0 or with a state above 3 are ignored, and so
    // are those for operations that are not ahead of the current one. Throws what ipc::Timer throws.
    void handle(const OperationReport& report);
    // Stops the timer once the chunk of the running operation is no longer current (it completed by
    // time); the action itself cannot stop its own timer.
    void releaseIdleTimer();
    // Reads `mailbox` every `pollMilliseconds` and applies every report that is not invalid, until the
    // sequence is finished; then stops the timer. Throws what reading and handle() throw.
    void follow(const OperationMailbox& mailbox, std::uint32_t pollMilliseconds = kPollMilliseconds);

    // Ends follow() at its next poll.
    void finish() noexcept { finished_.store(true); }
    bool isFinished() const noexcept { return finished_.load(); }
    ChunkedProgress& chunks() noexcept { return chunks_; }
    // The operation whose timer runs, 0 when none.
    std::int32_t currentOperation() const noexcept { return currentOperation_; }
    bool timerRunning() const noexcept { return timer_ != nullptr; }

  private:
    void stopTimer();
    void startOperation(std::int32_t id);
    void complete();

    ChunkedProgress chunks_;
    Clock clock_;
    std::uint32_t timerMilliseconds_;
    std::unique_ptr<ProgressUpdaterRunnable> action_;
    std::unique_ptr<ipc::Timer> timer_;
    std::int32_t currentOperation_ = 0;
    std::atomic<bool> finished_{false};
};

}  // namespace progress
