#include "ipc/Timer.h"

#include <exception>

#include "Platform.h"
#include "ipc/Thread.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace ipc {

class Timer::Worker : public ipc::Runnable {
  public:
    Worker(Timer& timer, Timer::Runnable& callback) : timer_(timer), callback_(callback) {}

    void run() override {
        // Marks the end also when the callback throws, so that stop() cannot wait forever.
        struct Finished {
            Timer& timer;
            ~Finished() {
                Mutex::Lock lock(timer.monitor_);
                timer.stopped_ = true;
                // The last use of the timer: once this lock ends, stop() may return and the Timer
                // may be destroyed.
                timer.monitor_.notify(true);
            }
        } finished{timer_};
        while (!timer_.stopRequested_.load()) {
            callback_.run(timer_);
            // stop() does not cut this sleep short: asked 300 ms into a 1000 ms period, it waits
            // about 700 ms.
            platform::sleep(timer_.period_);
        }
    }

  private:
    Timer& timer_;
    Timer::Runnable& callback_;
};

Timer::Timer(Runnable& callback, std::uint32_t periodMilliseconds) : period_(periodMilliseconds) {
    Thread::start(new Worker(*this, callback), true);
}

Timer::~Timer() {
    runLogged(MRX_SITE, [&] { stop(); });
}

void Timer::stop() {
    stopRequested_.store(true);
    Mutex::Lock lock(monitor_);
    while (!stopped_) monitor_.wait(lock);
}

}  // namespace ipc
