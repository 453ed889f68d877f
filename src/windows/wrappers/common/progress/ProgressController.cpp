#include "ProgressController.h"

#include <exception>
#include <memory>

#include "errors/MrxError.h"
#include "ipc/Assert.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "progress/OperationSequence.h"

ProgressController::ProgressController(ProgressSink& sink, const char* mailboxName)
    : ctorThread_(ipc::Thread::currentId()), sink_(sink), mailbox_(mailboxName) {
    // A mapping of that name left by someone else may hold an old report: start from none.
    mailbox_.write({0, 0});
}

ProgressController::~ProgressController() { stop(); }

void ProgressController::start() {
    IPC_ASSERT_TEXT(worker_ == ipc::kNoThread && !stopped_, "worker not started");
    worker_ = ipc::Thread::start(this, false);
}

void ProgressController::run() {
    // Whatever ends the sequence, stop() must learn of it, or it would wait forever: the guard clears
    // the published sequence and sets the final state before the sequence itself goes.
    class EndOfSequence {
      public:
        explicit EndOfSequence(ProgressController& controller) : controller_(controller) {}
        ~EndOfSequence() {
            {
                ipc::Mutex::Lock lock(controller_.monitor_);
                controller_.current_ = nullptr;
                controller_.runState_ = RunState::SequenceEnded;
                controller_.monitor_.notify(true);
            }
            // Outside the lock: destroying the sequence stops its timer, whose last callback may still
            // be showing a position.
            sequence.reset();
        }
        std::unique_ptr<progress::OperationSequence> sequence;

      private:
        ProgressController& controller_;
    };

    runLogged(MRX_SITE, [&] {
        EndOfSequence end(*this);
        end.sequence = std::make_unique<progress::OperationSequence>(*this);
        {
            ipc::Mutex::Lock lock(monitor_);
            runState_ = RunState::Running;
            current_ = end.sequence.get();
            monitor_.notify(true);
        }
        LOG_INFO("Progress reader started");
        end.sequence->follow(mailbox_);
        LOG_INFO("Progress reader ended");
    });
}

void ProgressController::stop() {
    IPC_ASSERT_TEXT(ipc::Thread::currentId() == ctorThread_, "ipc::Thread::getCurrent() == ctorThread");
    runLogged(MRX_SITE, [&] {
        if (stopped_) return;
        stopped_ = true;
        if (worker_ == ipc::kNoThread) {
            // Nobody read the mailbox (a silent run), but the package and the installer's callback
            // wrote into it: leave it empty all the same.
            resetMailbox();
            return;
        }
        {
            ipc::Mutex::Lock lock(monitor_);
            while (current_ == nullptr && runState_ == RunState::Running) monitor_.wait(lock);
            if (current_ != nullptr) {
                current_->finish();
                while (current_ != nullptr) monitor_.wait(lock);
            }
        }
        resetMailbox();
        {
            ipc::Mutex::Lock lock(monitor_);
            runState_ = RunState::Stopped;
            monitor_.notify(true);
        }
        ipc::Thread::join(worker_);
        worker_ = ipc::kNoThread;
    });
}

void ProgressController::setPosition(std::uint32_t value) {
    const std::uint32_t position = value < kRange ? value : kRange;
    position_.store(position);
    sink_.setProgress(position * 100.0 / kRange);
}

ProgressController::RunState ProgressController::runState() const {
    ipc::Mutex::Lock lock(monitor_);
    return runState_;
}

void ProgressController::resetMailbox() { mailbox_.write({0, 0}); }
