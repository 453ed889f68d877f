// The downloader's retries against a transport that scripts each attempt: which failures are tried
// again and how often, resuming from the bytes earlier attempts left, the log record of each retry,
// the budget, and a cancel that ends a pause.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "online/downloader/InstallerDownloader.h"
#include "online/downloader/RetryPolicy.h"
#include "TestSupport.h"

namespace {

using std::chrono::milliseconds;

// One attempt's outcome: the bytes it delivers, then a failure with this id and detail (id 0: none).
struct Attempt {
    std::int64_t bytes;
    int errorId = 0;
    int detail = 0;
};

constexpr std::int64_t kFileSize = 1000;

class ScriptedTransport : public DownloadTransport {
  public:
    std::map<std::string, std::deque<Attempt>> script;  // by URL; an exhausted script succeeds
    std::vector<std::string> calls;
    int discarded = 0;

    std::string fetchText(const std::string& url) override {
        record("TEXT " + url);
        return "<config/>";
    }
    void probeSize(const std::string&, TransferListener& listener) override {
        listener.progress(0, kFileSize);
    }
    void fetchFile(const std::string& url, const std::string&, TransferListener& listener,
                   PartialFile& partial) override {
        record("GET " + url + " from " + std::to_string(partial.bytes));
        if (partial.temporaryPath.empty()) partial.temporaryPath = "C:\\w\\mrx1.tmp";
        Attempt attempt{kFileSize - partial.bytes};
        {
            std::lock_guard<std::mutex> guard(mutex_);
            auto& steps = script[url];
            if (!steps.empty()) {
                attempt = steps.front();
                steps.pop_front();
            }
        }
        partial.bytes += attempt.bytes;
        listener.progress(static_cast<std::int32_t>(partial.bytes), static_cast<std::int32_t>(kFileSize));
        if (attempt.errorId) throw TransferError("scripted failure", attempt.errorId, attempt.detail);
        partial = PartialFile{};
    }
    void discardPartial(PartialFile& partial) noexcept override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!partial.temporaryPath.empty()) ++discarded;
        partial = PartialFile{};
    }

  private:
    void record(const std::string& call) {
        std::lock_guard<std::mutex> guard(mutex_);
        calls.push_back(call);
    }
    std::mutex mutex_;
};

online::InstallerConfig parse(const std::string&, const online::UiLocale&) {
    online::InstallerConfig config;
    config.msiUrl = "https://site/qvm";
    return config;
}

RetryPolicy quickPolicy(unsigned attempts = 4) {
    RetryPolicy policy;
    policy.attempts = attempts;
    policy.firstDelay = milliseconds(2);
    policy.maxDelay = milliseconds(8);
    policy.budget = milliseconds(60000);
    return policy;
}

constexpr const char* kPackage = "https://site/qvm/a.msi";

std::vector<std::string> gets(const ScriptedTransport& transport) {
    std::vector<std::string> result;
    for (const auto& call : transport.calls) {
        if (call.rfind("GET ", 0) == 0) result.push_back(call);
    }
    return result;
}

struct Outcome {
    std::vector<std::string> gets;
    int status = -1;  // the file's status, -1 when the download failed as a whole
    int errorId = 0;  // of the DownloadingError, if any
    int discarded = 0;
    std::vector<std::string> retryRecords;
};

Outcome download(std::deque<Attempt> attempts, const RetryPolicy& policy) {
    ScriptedTransport transport;
    transport.script[kPackage] = std::move(attempts);
    const testsupport::LogWatch log;
    Outcome run;
    {
        InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), nullptr, transport,
                                       parse, 1, policy);
        downloader.downloadFiles({FileRequest("a.msi", "C:\\w\\a.msi")});
        try {
            run.status = downloader.waitForCompletion().fileForPath("C:\\w\\a.msi").status;
        } catch (const InstallerDownloader::DownloadingError& error) {
            run.errorId = error.errorId();
        }
    }
    run.gets = gets(transport);
    run.discarded = transport.discarded;
    for (const std::string& message : log.messages("INFO")) {
        if (message.rfind("Retrying ", 0) == 0) run.retryRecords.push_back(message);
    }
    return run;
}

TEST(DownloadRetry, TransientFailuresAreRetriedAndResumeWhereTheyBrokeOff) {
    const Outcome run =
        download({Attempt{400, 713, 12030}, Attempt{0, 721, 503}, Attempt{100, 708, 12002}}, quickPolicy());
    EXPECT_EQ(run.status, InstallerDownloader::kDone);
    EXPECT_EQ(run.gets, (std::vector<std::string>{
                            "GET https://site/qvm/a.msi from 0", "GET https://site/qvm/a.msi from 400",
                            "GET https://site/qvm/a.msi from 400", "GET https://site/qvm/a.msi from 500"}));
    ASSERT_EQ(run.retryRecords.size(), 3u);
    EXPECT_EQ(run.retryRecords[0].rfind("Retrying https://site/qvm/a.msi (attempt 2 of 4) in ", 0), 0u)
        << run.retryRecords[0];
    EXPECT_NE(run.retryRecords[1].find("(attempt 3 of 4)"), std::string::npos) << run.retryRecords[1];
    EXPECT_NE(run.retryRecords[2].find("ms after: scripted failure"), std::string::npos)
        << run.retryRecords[2];
    EXPECT_EQ(run.discarded, 0) << "the finished file was moved into place";
}

TEST(DownloadRetry, RefusalsAreNeverRetried) {
    struct Case {
        const char* name;
        int errorId;
        int detail;
    };
    for (const Case& c : {Case{"not found", 721, 404}, Case{"forbidden", 721, 403},
                          Case{"redirect refused or bad scheme", 701, 0}, Case{"too big", 725, 0},
                          Case{"untrusted certificate", 708, 12045}, Case{"name mismatch", 708, 12038},
                          Case{"not a connection failure", 5, 0}}) {
        SCOPED_TRACE(c.name);
        const Outcome run = download({Attempt{10, c.errorId, c.detail}}, quickPolicy());
        EXPECT_EQ(run.status, -1);
        EXPECT_EQ(run.gets.size(), 1u);
        EXPECT_TRUE(run.retryRecords.empty());
        EXPECT_EQ(run.discarded, 1) << "the partial file is removed";
    }
}

TEST(DownloadRetry, APersistentFaultEndsAfterTheAttemptsOrTheBudget) {
    struct Case {
        const char* name;
        RetryPolicy policy;
        std::size_t attempts;
    };
    RetryPolicy noBudget = quickPolicy();
    noBudget.budget = milliseconds(0);
    RetryPolicy single = quickPolicy(1);
    for (const Case& c : {Case{"attempts used up", quickPolicy(3), 3}, Case{"no budget", noBudget, 1},
                          Case{"one attempt", single, 1}}) {
        SCOPED_TRACE(c.name);
        std::deque<Attempt> failures(6, Attempt{0, 721, 503});
        const Outcome run = download(failures, c.policy);
        EXPECT_EQ(run.status, -1);
        EXPECT_EQ(run.errorId, 721);
        EXPECT_EQ(run.gets.size(), c.attempts);
        EXPECT_EQ(run.retryRecords.size(), c.attempts - 1);
        EXPECT_EQ(run.discarded, 1);
    }
}

TEST(DownloadRetry, ACancelEndsThePauseBeforeARetry) {
    ScriptedTransport transport;
    transport.script[kPackage] = {Attempt{0, 721, 503}};
    RetryPolicy slow = quickPolicy();
    slow.firstDelay = slow.maxDelay = milliseconds(600000);
    InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), nullptr, transport, parse,
                                   1, slow);
    downloader.downloadFiles({FileRequest("a.msi", "C:\\w\\a.msi")});
    // Once the first attempt failed, the job waits in its pause; the cancel must end it (a ten-minute
    // pause would outlast the test's time limit).
    while (gets(transport).empty()) std::this_thread::sleep_for(milliseconds(5));
    downloader.cancel();
    EXPECT_THROW(downloader.waitForCompletion(), InstallerDownloader::CancelledError);
    EXPECT_EQ(gets(transport).size(), 1u);
}

TEST(RetryPolicyDelays, DoubleUpToTheCapAndKeepHalfToAllOfIt) {
    RetryPolicy policy = quickPolicy();
    policy.firstDelay = milliseconds(1000);
    policy.maxDelay = milliseconds(5000);
    struct Case {
        unsigned nextAttempt;
        double random;
        long long expected;
    };
    for (const Case& c : {Case{2, 0.0, 1000}, Case{3, 0.0, 2000}, Case{4, 0.0, 4000}, Case{5, 0.0, 5000},
                          Case{9, 0.0, 5000}, Case{2, 0.5, 750}, Case{4, 0.999999, 2000}}) {
        SCOPED_TRACE(c.nextAttempt);
        SCOPED_TRACE(c.random);
        EXPECT_EQ(policy.delayBefore(c.nextAttempt, c.random).count(), c.expected);
    }
}

TEST(RetryPolicyDelays, TheBuildsPolicyRetries) {
    const RetryPolicy policy = RetryPolicy::fromBuildSettings();
    EXPECT_GT(policy.attempts, 1u);
    EXPECT_GT(policy.budget.count(), 0);
    EXPECT_GE(policy.maxDelay, policy.firstDelay);
}

}  // namespace
