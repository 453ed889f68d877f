/*
 * Drives the weighted progress from polled mailbox reports. follow() reads the latest report and
 * gives it to handle(), which moves the chunks and starts or stops the timer that fills the
 * current chunk between reports. The same report is read again at each poll until a new one
 * replaces it, so handle() has to tolerate repeats. currentOperation_ ties the timer to its
 * operation and returns to 0 when stopTimer() releases it.
 */
#include "progress/OperationSequence.h"

#include <memory>

#include "ipc/HighResolutionTimer.h"
#include "ipc/Thread.h"
#include "log/Logger.h"
#include "progress/OperationMailbox.h"

namespace progress {

namespace {

Clock performanceCounter() {
    // Shared because std::function needs a copyable callable; copies of the clock then read the
    // same stopwatch.
    auto stopwatch = std::make_shared<ipc::HighResolutionTimer>();
    return [stopwatch] { return stopwatch->elapsed(); };
}

const char* stateName(std::int32_t state) {
    switch (static_cast<OperationState>(state)) {
        case OperationState::Started:
            return "started";
        case OperationState::Completed:
            return "completed";
        case OperationState::SequenceFinished:
            return "sequence finished";
        default:
            return "invalid";
    }
}

}  // namespace

OperationSequence::OperationSequence(ProgressUpdater& target, Clock clock, std::uint32_t timerMilliseconds)
    : chunks_(ChunkedProgress::chunksFor(installationOperations()), target),
      clock_(clock ? std::move(clock) : performanceCounter()),
      timerMilliseconds_(timerMilliseconds) {}

OperationSequence::~OperationSequence() { stopTimer(); }

void OperationSequence::handle(const OperationReport& report) {
    const auto state = static_cast<OperationState>(report.state);
    // Past this check the state is one of the three valid ones, so the default branch below can
    // only mean Started.
    if (report.id == 0 || report.state < 1 || report.state > 3) return;

    if (report.id == currentOperation_) {
        if (state == OperationState::Started) {
            // A repeated start must not restart the stopwatch. The timer is missing here only if
            // creating it threw, and then this tries again.
            if (!timer_) startOperation(report.id);
            return;
        }
        // Stopping first keeps the timer from completing the chunk between the test below and
        // complete(), which would then complete the following chunk too.
        stopTimer();
        LOG_INFO("Operation " << report.id << ' ' << stateName(report.state));
        if (state == OperationState::SequenceFinished) {
            finish();
        } else if (chunks_.currentChunkId() == report.id) {
            complete();
        }
        return;
    }

    // An ignored report leaves a running operation's timer alone.
    if (!chunks_.isAhead(report.id)) return;
    stopTimer();
    // Reports can be overwritten before they are read, so skipped operations count as complete: a
    // start of 4 while 1 is current fills 60 of the 135 seconds.
    chunks_.moveTo(report.id);
    LOG_INFO("Operation " << report.id << ' ' << stateName(report.state));
    switch (state) {
        case OperationState::Completed:
            complete();
            break;
        case OperationState::SequenceFinished:
            finish();
            break;
        default:
            startOperation(report.id);
            break;
    }
}

void OperationSequence::releaseIdleTimer() {
    // A chunk completed by time leaves currentOperation_ behind the current chunk, which is how
    // the expiry shows here.
    if (timer_ && chunks_.currentChunkId() != currentOperation_) {
        LOG_INFO("Operation " << currentOperation_ << " ran past its nominal duration");
        stopTimer();
    }
}

void OperationSequence::follow(const OperationMailbox& mailbox, std::uint32_t pollMilliseconds) {
    while (!isFinished()) {
        const OperationReport report = mailbox.read();
        if (report.state != static_cast<std::int32_t>(OperationState::Invalid)) handle(report);
        releaseIdleTimer();
        if (isFinished()) break;
        ipc::Thread::sleep(pollMilliseconds);
    }
    // Not reached when reading or handling throws; the destructor stops the timer then.
    stopTimer();
}

void OperationSequence::stopTimer() {
    if (!timer_) return;
    // The timer calls into the action, so it is stopped and destroyed before the action is.
    timer_->stop();
    timer_.reset();
    action_.reset();
    currentOperation_ = 0;
}

void OperationSequence::startOperation(std::int32_t id) {
    currentOperation_ = id;
    // The action is created first because the timer keeps using it; it refers to the members
    // chunks_ and clock_, which outlive it.
    action_ = std::make_unique<ProgressUpdaterRunnable>(chunks_, id, clock_);
    timer_ = std::make_unique<ipc::Timer>(*action_, timerMilliseconds_);
}

void OperationSequence::complete() {
    chunks_.completeChunk();
    if (chunks_.currentChunkId() == 0) finish();
}

}  // namespace progress
