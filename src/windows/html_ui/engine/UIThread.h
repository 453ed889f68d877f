#pragma once

#include <windows.h>

#include <utility>

#include "ipc/Runnable.h"
#include "ipc/Thread.h"

namespace ui {

// A handle on the one UI thread of the process, which owns every browser window and browser control.
// The first handle creates the thread's state (the thread itself starts on the first action); the
// last handle to go stops it. Handles may be made, copied and destroyed on any thread, the UI thread
// included: released there, the thread winds down after the current message instead of joining itself.
class UIThread {
  public:
    class ThreadImpl;

    UIThread();
    UIThread(const UIThread& other);
    UIThread& operator=(const UIThread& other);
    virtual ~UIThread();

    // The thread's hidden control window, starting the thread on first use. Throws
    // MrxError<std::runtime_error> "UI thread failire" when the thread could not create it.
    HWND getControlWindow();

    // Runs `action` on the UI thread and returns once it has run; on the UI thread itself it runs at
    // once. Throws MrxError<std::logic_error> "NULL action" for a null action and
    // MrxError<std::runtime_error> "action failed" when the action threw (logged on the UI thread).
    void run(ipc::Runnable* action);

    // The running UI thread's id, ipc::kNoThread before the first start.
    ipc::ThreadId threadId() const;

    // Whether the caller is the UI thread of this handle.
    bool isCurrentThread() const;

    // The private messages of the UI thread's windows.
    static constexpr UINT kPretranslateMessage = WM_USER + 1;  // lParam: MSG*; non-zero: consumed
    static constexpr UINT kRunActionMessage = WM_USER + 2;     // wParam: ipc::Runnable*; 1 ran, 0 threw

  private:
    ThreadImpl* impl_;
};

// Runs a callable on the UI thread through UIThread::run.
template <class Function>
class CallableAction : public ipc::Runnable {
  public:
    explicit CallableAction(Function function) : function_(std::move(function)) {}
    void run() override { function_(); }

  private:
    Function function_;
};

template <class Function>
void runOnUIThread(UIThread& thread, Function function) {
    CallableAction<Function> action(std::move(function));
    thread.run(&action);
}

}  // namespace ui
