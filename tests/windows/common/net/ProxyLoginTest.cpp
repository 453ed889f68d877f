// The proxy login when several requests are refused with 407 at once, as the pieces of one package are:
// one credential dialog shows, the other requests wait for its answer and go again with the login it
// gave, or keep their 407 when it was cancelled. The requests are real WinINet handles (never sent);
// only the dialog is played by the test, doing what the system's dialog does with them.
#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/ProxyLogin.h"

namespace {

constexpr const char* kUser = "quill-admin";
constexpr const char* kPassword = "Pr0xy-s3cret";

// One unsent request with its own internet handle, as HttpConnection opens each request.
class Request {
  public:
    Request() {
        internet_ = InternetOpenA("proxy-login-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        session_ = InternetConnectA(internet_, "localhost", 9, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        request_ = HttpOpenRequestA(session_, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
    }
    ~Request() {
        for (HINTERNET handle : {request_, session_, internet_}) {
            if (handle) InternetCloseHandle(handle);
        }
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    bool opened() const { return request_ != nullptr; }
    void* handle() const { return request_; }
    std::string option(DWORD option) const {
        char buffer[256] = {};
        DWORD length = sizeof(buffer);
        if (!InternetQueryOptionA(request_, option, buffer, &length)) return "<none>";
        return std::string(buffer, strnlen(buffer, sizeof(buffer)));
    }

  private:
    HINTERNET internet_ = nullptr;
    HINTERNET session_ = nullptr;
    HINTERNET request_ = nullptr;
};

// Lets the requests go on together once each has been given the login known before any dialog (a
// request opened while the dialog is up waits for it in applyTo, and is sent with its answer).
class StartLine {
  public:
    explicit StartLine(int requests) : requests_(requests) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> hold(lock_);
        ++arrived_;
        all_.notify_all();
        all_.wait(hold, [this] { return arrived_ == requests_; });
    }

  private:
    const int requests_;
    std::mutex lock_;
    std::condition_variable all_;
    int arrived_ = 0;
};

// Plays the credential dialog: keeps itself up a while, so that the other refused requests reach
// answer407 meanwhile, notes how many of them were answered before it, and then answers as the user did.
class PlayedDialog {
  public:
    PlayedDialog(std::uint32_t answer, bool typesLogin) : answer_(answer), typesLogin_(typesLogin) {}

    std::uint32_t operator()(void* request) {
        ++shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        answeredWhileUp = answered.load();
        if (typesLogin_) {
            InternetSetOptionA(static_cast<HINTERNET>(request), INTERNET_OPTION_PROXY_USERNAME,
                               const_cast<char*>(kUser), static_cast<DWORD>(strlen(kUser)));
            InternetSetOptionA(static_cast<HINTERNET>(request), INTERNET_OPTION_PROXY_PASSWORD,
                               const_cast<char*>(kPassword), static_cast<DWORD>(strlen(kPassword)));
        }
        return answer_;
    }

    std::atomic<int> shown{0};
    std::atomic<int> answered{0};
    int answeredWhileUp = -1;

  private:
    const std::uint32_t answer_;
    const bool typesLogin_;
};

struct Outcome {
    bool again = false;
    std::uint32_t generation = 0;
};

TEST(ProxyLogin, RequestsRefusedAtOnceShareOneDialogAndItsAnswer) {
    struct Row {
        const char* what;
        std::uint32_t answer;
        bool typesLogin;
        bool again;  // whether every request goes again
    };
    const Row rows[] = {
        {"a login typed", ERROR_INTERNET_FORCE_RETRY, true, true},
        {"cancelled", ERROR_CANCELLED, false, false},
        {"cancelled as this Wine's dialog answers", 0, false, false},
    };
    constexpr int kRequests = 4;
    for (const Row& row : rows) {
        PlayedDialog dialog(row.answer, row.typesLogin);
        StartLine start(kRequests);
        net::ProxyLogin login([&dialog](void* request) { return dialog(request); });
        login.allowAsking();
        std::vector<Outcome> outcomes(kRequests);
        std::vector<std::thread> threads;
        for (int i = 0; i < kRequests; ++i) {
            threads.emplace_back([&, i] {
                Request request;
                ASSERT_TRUE(request.opened());
                std::uint32_t generation = login.applyTo(request.handle());
                start.arriveAndWait();
                outcomes[i].again = login.answer407(request.handle(), generation);
                outcomes[i].generation = generation;
                ++dialog.answered;
            });
        }
        for (std::thread& thread : threads) thread.join();

        EXPECT_EQ(dialog.shown.load(), 1) << row.what;
        EXPECT_EQ(dialog.answeredWhileUp, 0) << row.what << ": a request did not wait for the dialog";
        for (const Outcome& outcome : outcomes) {
            EXPECT_EQ(outcome.again, row.again) << row.what;
            EXPECT_EQ(outcome.generation, row.again ? 1u : 0u) << row.what;
        }
        // What a request opened afterwards is given, and whether it may ask again.
        Request later;
        std::uint32_t generation = login.applyTo(later.handle());
        if (row.again) {
            EXPECT_EQ(generation, 1u) << row.what;
            EXPECT_EQ(later.option(INTERNET_OPTION_PROXY_USERNAME), kUser) << row.what;
            EXPECT_EQ(later.option(INTERNET_OPTION_PROXY_PASSWORD), kPassword) << row.what;
        } else {
            EXPECT_EQ(generation, 0u) << row.what;
            EXPECT_FALSE(login.answer407(later.handle(), generation)) << row.what;
            EXPECT_EQ(dialog.shown.load(), 1) << row.what << ": a cancelled dialog came back";
        }
    }
}

// A login the proxy refuses in its turn is asked for again; a request still carrying an older login goes
// again with the newest one, without a dialog.
TEST(ProxyLogin, ARefusedLoginIsAskedForAgainAndAnOlderOneCatchesUp) {
    int shown = 0;
    net::ProxyLogin login([&shown](void* request) {
        ++shown;
        const std::string password = std::string(kPassword) + std::to_string(shown);
        InternetSetOptionA(static_cast<HINTERNET>(request), INTERNET_OPTION_PROXY_USERNAME,
                           const_cast<char*>(kUser), static_cast<DWORD>(strlen(kUser)));
        InternetSetOptionA(static_cast<HINTERNET>(request), INTERNET_OPTION_PROXY_PASSWORD,
                           const_cast<char*>(password.c_str()), static_cast<DWORD>(password.size()));
        return static_cast<std::uint32_t>(ERROR_INTERNET_FORCE_RETRY);
    });
    login.allowAsking();
    Request stale;
    std::uint32_t staleGeneration = login.applyTo(stale.handle());

    Request first;
    std::uint32_t generation = login.applyTo(first.handle());
    ASSERT_TRUE(login.answer407(first.handle(), generation));
    Request second;
    ASSERT_EQ(login.applyTo(second.handle()), generation);
    EXPECT_EQ(second.option(INTERNET_OPTION_PROXY_PASSWORD), std::string(kPassword) + "1");
    ASSERT_TRUE(login.answer407(second.handle(), generation));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(generation, 2u);

    EXPECT_TRUE(login.answer407(stale.handle(), staleGeneration));
    EXPECT_EQ(staleGeneration, 2u);
    EXPECT_EQ(shown, 2);
    Request third;
    login.applyTo(third.handle());
    EXPECT_EQ(third.option(INTERNET_OPTION_PROXY_PASSWORD), std::string(kPassword) + "2");
}

TEST(ProxyLogin, NotAllowedToAskA407StaysTheAnswer) {
    int shown = 0;
    net::ProxyLogin login([&shown](void*) {
        ++shown;
        return static_cast<std::uint32_t>(ERROR_INTERNET_FORCE_RETRY);
    });
    Request request;
    std::uint32_t generation = login.applyTo(request.handle());
    EXPECT_FALSE(login.answer407(request.handle(), generation));
    EXPECT_EQ(shown, 0);
}

}  // namespace
