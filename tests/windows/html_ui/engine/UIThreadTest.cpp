// The UI thread: started by the first action, shared by every handle, stopped by the last one, kept
// alive by actions that throw, and wound down without a self-join when released on itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "html_ui/engine/BrowserWindow.h"
#include "TestSupport.h"
#include "html_ui/engine/UIThread.h"

namespace {

// Exercises the UI thread's lifetime through the Windows thread id that actions report from inside
// it. Comparing ids tells whether handles share one thread and whether it survived a failed
// action; waiting on an id tells whether the thread ended with its last handle. The window tests
// at the end check the DPI and frame arithmetic, then a real window created on that thread.
DWORD uiThreadId(ui::UIThread& thread) {
    DWORD id = 0;
    // The lambda writes to a local by reference and the result is read at once, so this relies on
    // the call returning only after the action has run.
    ui::runOnUIThread(thread, [&] { id = GetCurrentThreadId(); });
    return id;
}

// Whether the thread has ended, waiting for it a bounded time (a hang must not stall the run).
bool threadEnds(DWORD id) {
    // SYNCHRONIZE is the access right that waiting on the handle needs.
    HANDLE handle = OpenThread(SYNCHRONIZE, FALSE, id);
    if (!handle) return true;  // gone already
    // After 20 seconds the wait gives WAIT_TIMEOUT, which the caller sees as false.
    const DWORD waited = WaitForSingleObject(handle, 20000);
    CloseHandle(handle);
    return waited == WAIT_OBJECT_0;
}

TEST(UIThreadTest, OneThreadServesEveryHandleUntilTheLastGoes) {
    DWORD first = 0;
    {
        // The inner scope releases all three handles before the check that the thread has ended.
        ui::UIThread one;
        first = uiThreadId(one);
        EXPECT_NE(first, GetCurrentThreadId());
        ui::UIThread two;
        ui::UIThread copy(two);
        EXPECT_EQ(uiThreadId(two), first);
        EXPECT_EQ(uiThreadId(copy), first);
        EXPECT_EQ(one.threadId(), first);
    }
    EXPECT_TRUE(threadEnds(first));
    // The new id is not compared with the first, because Windows may reuse the id of a thread that
    // has ended.
    ui::UIThread later;
    const DWORD second = uiThreadId(later);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, GetCurrentThreadId());
}

TEST(UIThreadTest, AnActionThatThrowsFailsTheCallAndLeavesTheThreadRunning) {
    ui::UIThread thread;
    const DWORD id = uiThreadId(thread);
    struct Case {
        const char* name;
        void (*thrower)();
        const char* logged;
    };
    const Case cases[] = {
        {"standard", [] { throw std::runtime_error("broken page"); },
         "Action thrown an exception: broken page"},
        {"other", [] { throw 42; }, "Action thrown an exception: unknown exception"},
    };
    // Even the thrown int reaches the caller as a std::runtime_error saying "action failed"; the
    // detail of the original exception is looked for in the log. An unchanged id afterwards shows
    // that the thread survived and was not replaced.
    for (const Case& c : cases) {
        testsupport::LogWatch watch;
        try {
            ui::runOnUIThread(thread, c.thrower);
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("action failed"), std::string::npos) << error.what();
        }
        EXPECT_TRUE(watch.contains("WARNING", c.logged)) << c.name;
        EXPECT_EQ(uiThreadId(thread), id) << c.name;
    }
}

TEST(UIThreadTest, ANullActionIsRefusedAndAnActionMayRunActionsItself) {
    ui::UIThread thread;
    EXPECT_THROW(thread.run(nullptr), std::logic_error);
    int depth = 0;
    ui::runOnUIThread(thread, [&] {
        ++depth;
        // Already on the UI thread, the inner call must run its action directly: queueing it and
        // waiting would block the thread that has to serve it.
        ui::runOnUIThread(thread, [&] { ++depth; });
    });
    EXPECT_EQ(depth, 2);
}

// A global, because a timer callback has no parameter for the caller's own data.
ui::UIThread* releasedOnItsOwnThread = nullptr;

void CALLBACK releaseHandle(HWND, UINT, UINT_PTR timer, DWORD) {
    // A timer set with SetTimer repeats until it is killed.
    KillTimer(nullptr, timer);
    delete releasedOnItsOwnThread;  // the last handle goes on the UI thread itself
    releasedOnItsOwnThread = nullptr;
}

TEST(UIThreadTest, TheLastHandleReleasedOnTheUIThreadEndsItWithoutJoiningItself) {
    releasedOnItsOwnThread = new ui::UIThread();
    DWORD id = 0;
    ui::runOnUIThread(*releasedOnItsOwnThread, [&] {
        id = GetCurrentThreadId();
        // The timer puts the deletion off until the thread's message loop runs, after this action
        // has returned; deleting here would destroy the handle while its own call is still in
        // progress. With no window, the system picks the timer id and passes it to the callback.
        SetTimer(nullptr, 0, 1, &releaseHandle);
    });
    EXPECT_TRUE(threadEnds(id));
    EXPECT_EQ(releasedOnItsOwnThread, nullptr);
    ui::UIThread next;
    EXPECT_NE(uiThreadId(next), 0u);
}

TEST(BrowserWindowTest, SizesFollowTheSystemDpiAndTheFrame) {
    HDC screen = GetDC(nullptr);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const SIZE scaled = ui::BrowserWindow::scale2systemDPI(500, 354);
    // 96 DPI is the unscaled size, so at 144 DPI a width of 500 becomes 500 * 144 / 96 = 750.
    EXPECT_EQ(scaled.cx, MulDiv(500, dpiX, 96));
    EXPECT_EQ(scaled.cy, MulDiv(354, dpiY, 96));
    const SIZE outer = ui::BrowserWindow::clientSize2windowSize(500, 354);
    EXPECT_GT(outer.cx, 500);
    // Greater than the sum less one means at least the client height plus the caption.
    EXPECT_GT(outer.cy, 354 + GetSystemMetrics(SM_CYCAPTION) - 1);
}

// Runs in the copy of the prefix made for it (windows_html_engine_tests.144dpi), which names its DPI.
TEST(BrowserWindowTest, TheClientAreaIsScaledToTheScreensDpi) {
    const char* configured = std::getenv("QUILL_TEST_DPI");
    if (!configured) GTEST_SKIP() << "needs a prefix at a set DPI";
    ASSERT_STREQ(configured, "144");
    const SIZE scaled = ui::BrowserWindow::scale2systemDPI(500, 354);
    EXPECT_EQ(scaled.cx, 750);
    EXPECT_EQ(scaled.cy, 531);
    ui::BrowserWindow window;
    try {
        // A window belongs to the thread that creates it and gets its messages there, so create
        // runs on the UI thread.
        ui::runOnUIThread(window.uiThread(), [&] { window.create(); });
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    RECT client = {};
    GetClientRect(window.handle(), &client);
    EXPECT_EQ(client.right - client.left, 750);
    EXPECT_EQ(client.bottom - client.top, 531);
}

}  // namespace
