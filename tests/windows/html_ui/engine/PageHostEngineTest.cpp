// The page-host engine against a fake page host on a loopback socket: what the page calls on
// window.external before the host object is attached waits for it, and then arrives in the order the
// page made the calls, ahead of the events that came after them.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "html_ui/engine/BrowserEngine.h"
#include "html_ui/engine/BrowserExternal.h"
#include "html_ui/engine/WindowHandler.h"
#include "html_ui/engine/pagehost/PageHostEngine.h"

namespace {

struct RecordingHandler : ui::WindowHandler {
    std::string getLocale() override { return "de"; }
    void notify(const std::string& name, const std::vector<std::string>&) override {
        calls.push_back("notify:" + name);
    }
    void setWindowProp(const std::string& property, const std::vector<std::string>& values) override {
        calls.push_back("setWindowProp:" + property + (values.empty() ? "" : "|" + values.front()));
    }
    std::vector<std::string> calls;
};

struct Owner : ui::BrowserExternal::Owner {
    ui::WindowHandler* windowHandler() override { return handler; }
    ui::WindowHandler* handler = nullptr;
};

// The control above the engine; its host object is there only once `host` is set.
struct Events : ui::BrowserEngineEvents {
    bool onBeforeNavigate(const std::string&) override { return false; }
    bool onNewWindow(const std::string&) override { return false; }
    void onDocumentComplete(const std::string& address) override {
        completes.push_back(address);
        callsAtComplete = handler ? handler->calls.size() : 0;
    }
    void onNavigateError(const std::string&, std::int32_t, const std::string&) override {}
    void onScriptError(const std::string&) override {}
    IDispatch* hostObject() override { return host; }

    IDispatch* host = nullptr;
    RecordingHandler* handler = nullptr;
    std::vector<std::string> completes;
    std::size_t callsAtComplete = 0;
};

// A listening loopback socket that plays the page host's side of one connection.
class FakePageHost {
  public:
    FakePageHost() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(listener_, 1);
        int length = sizeof(address);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~FakePageHost() {
        if (client_ != INVALID_SOCKET) closesocket(client_);
        closesocket(listener_);
        WSACleanup();
    }
    int port() const { return port_; }
    bool accept() {
        client_ = ::accept(listener_, nullptr, nullptr);
        return client_ != INVALID_SOCKET;
    }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        ::send(client_, text.data(), static_cast<int>(text.size()), 0);
    }

  private:
    SOCKET listener_ = INVALID_SOCKET;
    SOCKET client_ = INVALID_SOCKET;
    int port_ = 0;
};

// Runs this thread's messages (the engine's events arrive as one) until `done` or the time is up.
bool pumpUntil(const std::function<bool()>& done, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (done()) return true;
        if (GetTickCount() - start > milliseconds) return false;
        Sleep(10);
    }
}

class PageHostEngineTest : public ::testing::Test {
  protected:
    PageHostEngineTest() : external_(new ui::BrowserExternal(&owner_)), engine_(events_, host_.port()) {
        owner_.handler = &handler_;
        events_.handler = &handler_;
    }
    ~PageHostEngineTest() override {
        engine_.destroy();
        external_->detach();
        external_->Release();
    }
    void connect() {
        const RECT rectangle = {0, 0, 500, 354};
        ASSERT_TRUE(engine_.create(nullptr, rectangle));
        ASSERT_TRUE(host_.accept());
    }
    // The page's first calls, made while the host object is not there yet.
    void earlyCalls() {
        host_.send("external\tsetWindowProp\ts:title\ts:Willkommen");
        host_.send("external\tnotify\ts:early");
        // Nothing can take them yet: they must not be lost either.
        pumpUntil([] { return false; }, 300);
        EXPECT_TRUE(handler_.calls.empty());
    }

    FakePageHost host_;
    RecordingHandler handler_;
    Owner owner_;
    Events events_;
    ui::BrowserExternal* external_;
    ui::PageHostEngine engine_;
};

TEST_F(PageHostEngineTest, CallsBeforeTheHostObjectArriveOnceItIsThereInTheirOrder) {
    connect();
    earlyCalls();
    events_.host = external_;
    host_.send("external\tnotify\ts:late");
    const std::vector<std::string> expected = {"setWindowProp:title|Willkommen", "notify:early",
                                               "notify:late"};
    EXPECT_TRUE(pumpUntil([&] { return handler_.calls.size() >= expected.size(); }, 5000));
    EXPECT_EQ(handler_.calls, expected);
}

TEST_F(PageHostEngineTest, TheWaitingCallsComeBeforeTheLoadThatFollowsThem) {
    connect();
    earlyCalls();
    events_.host = external_;
    host_.send("document-complete\tres://fixture.exe/welcome.html");
    EXPECT_TRUE(pumpUntil([&] { return !events_.completes.empty(); }, 5000));
    EXPECT_EQ(events_.callsAtComplete, 2u);
    EXPECT_EQ(handler_.calls, (std::vector<std::string>{"setWindowProp:title|Willkommen", "notify:early"}));
}

TEST_F(PageHostEngineTest, WithTheHostObjectThereACallArrivesAtOnce) {
    events_.host = external_;
    connect();
    host_.send("external\tsetWindowProp\ts:title\ts:Bienvenue");
    EXPECT_TRUE(pumpUntil([&] { return !handler_.calls.empty(); }, 5000));
    EXPECT_EQ(handler_.calls, (std::vector<std::string>{"setWindowProp:title|Bienvenue"}));
}

}  // namespace
