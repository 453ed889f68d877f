#pragma once

// COM for the calling thread for the lifetime of the scope. A failed initialisation is logged at
// WARNING ("CoInitialize failed with ...") and leaves the thread as it was; the destructor
// uninitialises only after a success (an already initialised thread counts as one).
class ComInitializer {
  public:
    ComInitializer();
    ~ComInitializer();
    ComInitializer(const ComInitializer&) = delete;
    ComInitializer& operator=(const ComInitializer&) = delete;

    bool succeeded() const noexcept { return succeeded_; }

  private:
    bool succeeded_ = false;
};

// As ComInitializer, with OLE (drag and drop, the clipboard, in-place objects) on top.
class OleInitializer {
  public:
    OleInitializer();
    ~OleInitializer();
    OleInitializer(const OleInitializer&) = delete;
    OleInitializer& operator=(const OleInitializer&) = delete;

    bool succeeded() const noexcept { return succeeded_; }

  private:
    bool succeeded_ = false;
};
