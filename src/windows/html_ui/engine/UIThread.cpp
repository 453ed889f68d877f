#include "UIThread.h"

#include <atomic>
#include <stdexcept>
#include <utility>

#include "sysinfo/ComInitializer.h"
#include "sysinfo/Dll.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "ipc/Conditional.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace ui {

namespace {

constexpr const char* kControlWindowClass = "ControlWindow";

// Guards creation, start and destruction of the thread state; signals that the control window exists
// or that the start failed.
ipc::Conditional& globalCondition() {
    static ipc::Conditional condition;
    return condition;
}

// The state that new handles join, null when there is none; callers hold the global lock.
UIThread::ThreadImpl*& currentImpl() {
    static UIThread::ThreadImpl* current = nullptr;
    return current;
}

void initDPIAware() {
    runLogged<std::exception>(MRX_SITE, [&] {
        const Dll user32(L"user32.dll");
        const DllFunction<BOOL(WINAPI*)()> setProcessDpiAware(user32, "SetProcessDPIAware");
        if (!setProcessDpiAware()) {
            MRX_THROW_OBJECT(SysError("SetProcessDPIAware failed", GetLastError()));
        }
        LOG_TRACE("SetProcessDPIAware succeeded");
    });
}

bool isPretranslated(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= 0x200 && message <= 0x20D);
}

}  // namespace

// State and body of the UI thread. It is freed on one of two paths: by shutdown(), or by run()
// when the last handle went on the UI thread itself.
class UIThread::ThreadImpl : public ipc::Runnable {
  public:
    ThreadImpl() {
        initDPIAware();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = &ThreadImpl::controlWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kControlWindowClass;
        RegisterClassA(&windowClass);  // a second registration fails harmlessly
    }

    void run() override {
        {
            OleInitializer ole;
            HWND window = CreateWindowExA(0, kControlWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                          GetModuleHandleA(nullptr), this);
            if (window) {
                {
                    // Both fields change under the lock and before the notification, so a waiter
                    // sees them together. The failure branch clears starting_ too, or
                    // getControlWindow would wait forever.
                    ipc::Mutex::Lock lock(globalCondition());
                    controlWindow_ = window;
                    starting_ = false;
                }
                globalCondition().notify(true);
                runMessageLoop();
            } else {
                LOG_ERROR("CreateControlWindow failed with " << describeSystemError(GetLastError()));
                LOG_ERROR("UIThread exception: CreateWindow failed");
                {
                    ipc::Mutex::Lock lock(globalCondition());
                    starting_ = false;
                }
                globalCondition().notify(true);
            }
        }
        // Released on this very thread: nobody joins it, so it frees its own state last.
        if (deleteOnExit_) delete this;
    }

    // The first caller starts the thread and later ones only wait. A failed start leaves
    // controlWindow_ null and starting_ false, so this call throws and the next one tries again.
    HWND getControlWindow() {
        ipc::Mutex::Lock lock(globalCondition());
        if (!controlWindow_) {
            if (!starting_) {
                starting_ = true;
                try {
                    // The lock is still held, so the new thread cannot publish its window before
                    // thread_ is assigned.
                    thread_ = ipc::Thread::start(this, false);
                } catch (...) {
                    starting_ = false;
                    throw;
                }
            }
            while (starting_) globalCondition().wait(lock);
            if (!controlWindow_) MRX_THROW(std::runtime_error, "UI thread failire");
        }
        return controlWindow_;
    }

    // Called once the last handle is gone, outside the global lock.
    void shutdown() {
        HWND window = controlWindow_.exchange(nullptr);
        // No window means that the thread was never started or could not create one; in the second
        // case it must finish run() before the object goes.
        if (!window) {
            if (thread_ != ipc::kNoThread) ipc::Thread::join(thread_);
            delete this;
            return;
        }
        if (ipc::Thread::currentId() == thread_) {
            // The control's last COM reference can go inside a browser call on this thread: joining
            // here would wait forever. Destroying the window ends the loop after this message.
            deleteOnExit_ = true;
            DestroyWindow(window);
            return;
        }
        // DestroyWindow works only on the thread that created the window, so the window is asked
        // to close itself. The join then waits until run() has stopped using this object.
        SendMessageA(window, WM_CLOSE, 0, 0);
        ipc::Thread::join(thread_);
        delete this;
    }

    ipc::ThreadId threadId() const { return thread_; }

    // Starts at 1 for the handle that creates the object.
    volatile LONG references_ = 1;

  private:
    void runMessageLoop() {
        MSG message;
        for (;;) {
            const BOOL result = GetMessageA(&message, nullptr, 0, 0);
            // 0 stands for WM_QUIT; a cleared controlWindow_ means that shutdown has begun.
            // GetMessageA can also return -1, so its result is no plain boolean.
            if (result == 0 || !controlWindow_) break;
            if (result == -1) {
                LOG_ERROR("MessageLoop::GetMessage failed with " << describeSystemError(GetLastError()));
                break;
            }
            if (isPretranslated(message.message) && pretranslate(message)) continue;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }

    // Offers the message to the focused window, then to each ancestor, until one answers non-zero;
    // the loop then neither translates nor dispatches it. The parent of a top-level window is the
    // desktop, where the walk stops.
    static bool pretranslate(MSG& message) {
        const HWND desktop = GetDesktopWindow();
        for (HWND window = GetFocus(); window && window != desktop; window = GetAncestor(window, GA_PARENT)) {
            if (SendMessageA(window, kPretranslateMessage, 0, reinterpret_cast<LPARAM>(&message)))
                return true;
        }
        return false;
    }

    static LRESULT CALLBACK controlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            // Stores the `this` given to CreateWindowExA. Messages sent before WM_CREATE, such as
            // WM_NCCREATE, find a null pointer and get default handling.
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            return DefWindowProcA(window, message, wParam, lParam);
        }
        auto* self = reinterpret_cast<ThreadImpl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (!self) return DefWindowProcA(window, message, wParam, lParam);
        return self->wndProc(window, message, wParam, lParam);
    }

    LRESULT wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_DESTROY:
                // Makes GetMessageA return 0, on either shutdown path.
                PostQuitMessage(0);
                return 0;
            case WM_CLOSE:
                DestroyWindow(window);
                return 0;
            case kRunActionMessage:
                // Whatever the action throws stays on this thread: the thread must outlive a bad action.
                try {
                    // The sender is blocked in SendMessageA, so the pointer stays valid
                    // throughout; UIThread::run turns a 0 answer into its own exception.
                    reinterpret_cast<ipc::Runnable*>(wParam)->run();
                    return 1;
                } catch (const std::exception& error) {
                    LOG_WARNING("Action thrown an exception: " << error.what());
                } catch (...) {
                    LOG_WARNING("Action thrown an exception: unknown exception");
                }
                return 0;
            default:
                return DefWindowProcA(window, message, wParam, lParam);
        }
    }

    // Atomic because the message loop and shutdown() use it without the lock.
    std::atomic<HWND> controlWindow_{nullptr};
    ipc::ThreadId thread_ = ipc::kNoThread;
    bool starting_ = false;
    bool deleteOnExit_ = false;
};

// The final decrement takes the same lock, so a new handle never joins a state whose count has
// reached 0.
UIThread::UIThread() {
    ipc::Mutex::Lock lock(globalCondition());
    ThreadImpl*& current = currentImpl();
    if (!current) {
        current = new ThreadImpl();
    } else {
        InterlockedIncrement(&current->references_);
    }
    impl_ = current;
}

UIThread::UIThread(const UIThread& other) : impl_(other.impl_) { InterlockedIncrement(&impl_->references_); }

UIThread& UIThread::operator=(const UIThread& other) {
    if (this != &other) {
        // The copy takes the new reference; after the swap its destructor releases the old one,
        // shutting that state down if it was the last.
        UIThread copy(other);
        std::swap(impl_, copy.impl_);
    }
    return *this;
}

UIThread::~UIThread() {
    ThreadImpl* last = nullptr;
    {
        ipc::Mutex::Lock lock(globalCondition());
        if (InterlockedDecrement(&impl_->references_) == 0) {
            if (currentImpl() == impl_) currentImpl() = nullptr;
            last = impl_;
        }
    }
    if (last) runLogged(MRX_SITE, [&] { last->shutdown(); });
}

HWND UIThread::getControlWindow() { return impl_->getControlWindow(); }

void UIThread::run(ipc::Runnable* action) {
    if (!action) MRX_THROW(std::logic_error, "NULL action");
    const HWND window = getControlWindow();
    // On the UI thread this calls the window procedure directly, so a nested run() does not wait
    // for itself. A send that fails also returns 0 and is reported as a failed action.
    if (SendMessageA(window, kRunActionMessage, reinterpret_cast<WPARAM>(action), 0) == 0) {
        MRX_THROW(std::runtime_error, "action failed");
    }
}

ipc::ThreadId UIThread::threadId() const { return impl_->threadId(); }

bool UIThread::isCurrentThread() const { return impl_->threadId() == ipc::Thread::currentId(); }

}  // namespace ui
