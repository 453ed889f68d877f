// Dialogs shown in a real browser through the page-host engine: the page host renders this
// executable's own resources, plays the user from scenario.json (whose steps follow the order of the
// tests below: each welcome-page load is counted) and reports the page events back.
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "html_ui/engine/Dialog.h"
#include "html_ui/engine/LinkLauncher.h"
#include "html_ui/engine/ScriptText.h"
#include "TestSupport.h"
#include "html_ui/engine/UIThread.h"

namespace {

class ProbeDialog : public ui::Dialog {
  public:
    explicit ProbeDialog(const std::string& page) : ui::Dialog(page, ui::DialogContext{"de"}) {}

    void onDocumentComplete() override {
        ++completes;
        ui::Dialog::onDocumentComplete();
    }
    void onNavigateError(std::int32_t status) override {
        ++navigateErrors;
        lastStatus = status;
        ui::Dialog::onNavigateError(status);
    }
    void notify(const std::string& name, const std::vector<std::string>& values) override {
        notifications.push_back(name);
        ui::Dialog::notify(name, values);
    }

    ui::Variant evaluate(const std::string& script) { return window().execJScript(script); }
    ui::BrowserWindow& browserWindow() { return window(); }
    void callHeading(const std::string& text) {
        callPageFunction("fixture.setHeading(" + ui::quoteScriptText(text) + ")");
    }

    int completes = 0;
    int navigateErrors = 0;
    std::int32_t lastStatus = 0;
    std::vector<std::string> notifications;
};

// Answers the cancel confirmations from a list, counting the questions.
struct ScriptedCancel : ui::Dialog::CancelHandler {
    bool confirmCancel() override {
        const bool answer = answers.at(asked);
        ++asked;
        return answer;
    }
    std::vector<bool> answers;
    std::size_t asked = 0;
};

std::vector<std::string> launched;

// Ends a show that the page host never ends (a scenario step that found no button, say) with -1, so
// that the test fails with its assertions instead of waiting for the run's time limit.
class ShowWatchdog {
  public:
    explicit ShowWatchdog(ui::Dialog& dialog)
        : thread_([this, &dialog] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) dialog.close(-1);
          }) {}
    ~ShowWatchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

TEST(DialogPageHostTest, ShowReturnsThePressedButtonAndTheSameDialogShowsAgain) {
    testsupport::LogWatch watch;
    ProbeDialog dialog("welcome.html");
    ShowWatchdog watchdog(dialog);
    ScriptedCancel cancel;
    cancel.answers = {true, false};
    dialog.setCancelHandler(&cancel);

    EXPECT_EQ(dialog.show(), ui::Dialog::kNext);  // the host presses "Install"
    EXPECT_EQ(dialog.completes, 1);
    EXPECT_EQ(cancel.asked, 0u);

    EXPECT_EQ(dialog.show(), ui::Dialog::kCancelled);  // "Cancel", confirmed
    EXPECT_EQ(cancel.asked, 1u);
    EXPECT_EQ(dialog.completes, 2);  // the page was opened again

    EXPECT_EQ(dialog.show(), ui::Dialog::kBack);  // "Cancel" refused, then "Back"
    EXPECT_EQ(cancel.asked, 2u);
    EXPECT_EQ(dialog.notifications, (std::vector<std::string>{"next", "cancel", "cancel", "back"}));

    // What the page said through window.external went through the real dispatch.
    wchar_t title[64] = {};
    GetWindowTextW(dialog.browserWindow().handle(), title, 64);
    EXPECT_EQ(std::wstring(title), L"Fixture \u00e9t\u00e9");
    EXPECT_EQ(dialog.evaluate("document.getElementById('locale').innerHTML").text(), "locale: de");
    EXPECT_TRUE(watch.contains("INFO", "fixture page loaded"));
    EXPECT_FALSE(IsWindowVisible(dialog.browserWindow().handle()));  // show hides before returning
}

TEST(DialogPageHostTest, OnlyTheExecutablesOwnPagesAreOpened) {
    ui::setLinkLauncher([](const std::string& address) { launched.push_back(address); });
    ProbeDialog dialog("welcome.html");
    ShowWatchdog watchdog(dialog);
    // The host clicks the "#" link, a link to another page ending in "#", a web link and a file
    // link, then reports "next".
    EXPECT_EQ(dialog.show(), ui::Dialog::kNext);
    const std::string address = dialog.evaluate("location.href").text();
    EXPECT_EQ(address.substr(address.size() - 12), "welcome.html") << address;
    EXPECT_EQ(dialog.evaluate("document.getElementById('heading') ? 'welcome' : 'other'").text(), "welcome");
    EXPECT_EQ(dialog.completes, 1);
    EXPECT_EQ(launched, (std::vector<std::string>{"http://www.quill.example/more"}));
    ui::setLinkLauncher(nullptr);
}

TEST(DialogPageHostTest, AMissingPageGivesANavigateErrorAndNoDocumentComplete) {
    testsupport::LogWatch watch;
    ProbeDialog dialog("missing.html");
    dialog.display();  // returns once the load has failed
    EXPECT_EQ(dialog.navigateErrors, 1);
    EXPECT_EQ(dialog.lastStatus, static_cast<std::int32_t>(0x800C0005u));
    EXPECT_EQ(dialog.loadState(), 0);
    // One more round trip through the host: nothing arrived late.
    try {
        dialog.evaluate("1");
    } catch (const std::exception&) {
    }
    EXPECT_EQ(dialog.completes, 0);
    bool logged = false;
    for (const std::string& message : watch.messages("ERROR")) {
        logged = logged || message.rfind("DISPID_NAVIGATEERROR: \"res://", 0) == 0;
    }
    EXPECT_TRUE(logged);
    dialog.hide();
}

TEST(DialogPageHostTest, ScriptRunsFromAWorkerThreadAndFromTheUIThread) {
    ProbeDialog dialog("welcome.html");
    dialog.display();
    ASSERT_EQ(dialog.loadState(), 2);
    // This test's thread is not the UI thread: the call is marshalled there.
    const ui::Variant sum = dialog.evaluate("1 + 2");
    EXPECT_EQ(sum.type(), VT_I4);
    EXPECT_EQ(sum.text(), "3");
    EXPECT_EQ(dialog.evaluate("'a' + 'b'").text(), "ab");
    EXPECT_EQ(dialog.evaluate("1 < 2").text(), "True");
    EXPECT_TRUE(dialog.evaluate("undefined").isEmpty());
    EXPECT_THROW(dialog.evaluate("notDefinedAnywhere()"), std::runtime_error);

    std::string fromUiThread;
    ui::runOnUIThread(dialog.browserWindow().uiThread(),
                      [&] { fromUiThread = dialog.evaluate("String(6 * 7)").text(); });
    EXPECT_EQ(fromUiThread, "42");

    // A text argument cannot end the literal it is written into.
    const std::string hostile = "it's \\ \"quoted\"\n');window.broken=1;('\xE2\x80\xA8";
    dialog.callHeading(hostile);
    EXPECT_EQ(dialog.evaluate("document.getElementById('heading').textContent").text(), hostile);
    EXPECT_EQ(dialog.evaluate("typeof window.broken").text(), "undefined");
    dialog.hide();
}

TEST(DialogPageHostTest, AnUncaughtErrorInThePageIsLoggedAsAScriptError) {
    testsupport::LogWatch watch;
    ProbeDialog dialog("welcome.html");
    dialog.display();
    dialog.evaluate("setTimeout(function () { notDefinedInThePage(); }, 0), 0");
    // The error event comes on its own; a bounded wait for its record.
    std::string found;
    for (int i = 0; i < 100 && found.empty(); ++i) {
        for (const std::string& message : watch.messages("ERROR")) {
            if (message.rfind("DISPID_HTMLWINDOWEVENTS_ONERROR: ", 0) == 0) found = message;
        }
        if (found.empty()) Sleep(50);
    }
    EXPECT_NE(found.find("notDefinedInThePage"), std::string::npos) << found;
    dialog.hide();
}

// A 3 x 2 picture, for the file addresses below.
const unsigned char kPicture[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12,
    0x16, 0xf1, 0x4d, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x50,
    0x68, 0x70, 0x80, 0x20, 0x06, 0x38, 0x0b, 0x00, 0x33, 0xd4, 0x05, 0x41, 0x6f, 0x7d, 0x6c,
    0x1e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The page's image at `address` once it has loaded or failed: its width, or -1 when it failed.
int imageWidth(ProbeDialog& dialog, const std::string& address) {
    dialog.evaluate(
        "(function () { var image = new Image(); window.probe = image; image.onload = function () {"
        " image.outcome = image.naturalWidth; }; image.onerror = function () { image.outcome = -1; };"
        " image.src = " +
        ui::quoteScriptText(address) + "; return 0; })()");
    for (int i = 0; i < 100; ++i) {
        const ui::Variant outcome =
            dialog.evaluate("window.probe.outcome === undefined ? '' : window.probe.outcome");
        if (!outcome.text().empty()) return std::stoi(outcome.text());
        Sleep(50);
    }
    return -2;
}

// The downloaded banner is a file:/// address: the host shows such images from this prefix's drive C:
// and from nothing outside it.
TEST(DialogPageHostTest, ImagesAtFileAddressesComeFromThePrefixsDriveOnly) {
    char temp[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathA(MAX_PATH, temp), 0u);
    std::string file = std::string(temp) + "pagehost picture.png";
    HANDLE handle = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(handle, kPicture, sizeof(kPicture), &written, nullptr);
    CloseHandle(handle);
    ASSERT_EQ(written, sizeof(kPicture));
    std::string address = "file:///" + file;
    for (char& c : address) c = c == '\\' ? '/' : c;
    ASSERT_EQ(address.rfind("file:///C:/", 0), 0u) << address;

    ProbeDialog dialog("welcome.html");
    dialog.display();
    ASSERT_EQ(dialog.loadState(), 2);
    EXPECT_EQ(imageWidth(dialog, address), 3) << address;
    // The page reads back the address it gave.
    EXPECT_EQ(dialog.evaluate("window.probe.src").text().rfind("file:///C:/", 0), 0u);
    const struct {
        const char* address;
        const char* why;
    } refused[] = {
        {"file:///Z:/etc/hostname", "another drive (the root of the Linux side)"},
        {"file:///C:/../../../../etc/hostname", "dot segments out of the drive"},
        {"file:///C:/windows/missing.png", "no such file"},
        {"file:///C:/windows", "a folder"},
    };
    for (const auto& row : refused) EXPECT_EQ(imageWidth(dialog, row.address), -1) << row.why;
    dialog.hide();
    DeleteFileA(file.c_str());
}

}  // namespace
