#pragma once

namespace ipc {

// A unit of work handed to a thread, the pool or a job.
class Runnable {
  public:
    virtual ~Runnable() = default;
    virtual void run() = 0;
};

// Owns one heap-allocated runnable and must itself live on the heap: run() runs the owned runnable and
// then deletes this wrapper (and so the runnable), also when the runnable throws.
class RunnableOwner : public Runnable {
  public:
    // A null runnable stops the process (invariant).
    explicit RunnableOwner(Runnable* owned);
    ~RunnableOwner() override;
    RunnableOwner(const RunnableOwner&) = delete;
    RunnableOwner& operator=(const RunnableOwner&) = delete;

    void run() override;

  private:
    Runnable* owned_;
};

}  // namespace ipc
