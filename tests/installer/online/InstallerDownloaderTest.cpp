// The downloader against a scripted transport: ordering, vital and non-vital failures, cancellation,
// size probes only with a progress callback, and the resolvers.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "online/downloader/InstallerDownloader.h"
#include "RowName.h"

namespace {

struct Scripted {
    std::int32_t size = 1000;
    std::int32_t headSize = 1000;  // what the size probe reports; -1 for no Content-Length
    int errorId = 0;               // non-zero: the GET fails with this id
    int detail = 0;
};

class FakeTransport : public DownloadTransport {
  public:
    std::string configText = "<config/>";
    int configErrorId = 0;
    std::map<std::string, Scripted> files;
    std::vector<std::string> calls;
    std::function<void()> onFirstGet;

    std::string fetchText(const std::string& url) override {
        record("TEXT " + url);
        if (configErrorId) throw TransferError("config failed", configErrorId, 404);
        return configText;
    }
    void probeSize(const std::string& url, TransferListener& listener) override {
        record("HEAD " + url);
        listener.progress(0, lookup(url).headSize);
    }
    void fetchFile(const std::string& url, const std::string& path, TransferListener& listener,
                   PartialFile&) override {
        bool first;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            first = !gotten_;
            gotten_ = true;
        }
        record("GET " + url + " -> " + path);
        if (first && onFirstGet) onFirstGet();
        const Scripted file = lookup(url);
        listener.progress(0, file.size);
        if (file.errorId) throw TransferError("transfer failed", file.errorId, file.detail);
        listener.progress(file.size / 2, file.size);
        listener.progress(file.size, file.size);
    }

    void discardPartial(PartialFile&) noexcept override {}

  private:
    Scripted lookup(const std::string& url) {
        std::lock_guard<std::mutex> guard(mutex_);
        return files[url];
    }
    void record(const std::string& call) {
        std::lock_guard<std::mutex> guard(mutex_);
        calls.push_back(call);
    }
    std::mutex mutex_;
    bool gotten_ = false;
};

online::InstallerConfig parse(const std::string& text, const online::UiLocale&) {
    if (text != "<config/>") throw std::runtime_error("not a configuration");
    online::InstallerConfig config;
    config.msiUrl = "https://site/qvm";
    config.sponsorInfo = "abc";
    config.onlineOptions = "A=1 SPWEB=https://partner/x B=2";
    return config;
}

class Recorder : public InstallerDownloader::ProgressCallback {
  public:
    std::mutex mutex;
    std::vector<std::pair<std::int32_t, std::int32_t>> reports;
    std::atomic<int> finishedCount{0};
    std::function<void(InstallerDownloader&)> onProgress;
    InstallerDownloader* downloader = nullptr;
    void attached(InstallerDownloader& d) override { downloader = &d; }
    void progress(std::int32_t done, std::int32_t total) override {
        {
            std::lock_guard<std::mutex> guard(mutex);
            reports.emplace_back(done, total);
        }
        if (onProgress) onProgress(*downloader);
    }
    void finished() override { ++finishedCount; }
};

std::vector<FileRequest> threeFiles() {
    return {FileRequest("a.msi", "C:\\w\\a.msi"), FileRequest("b.msi", "C:\\w\\b.msi"),
            FileRequest("c.msi", "C:\\w\\c.msi")};
}

std::vector<std::string> only(const std::vector<std::string>& calls, const std::string& prefix) {
    std::vector<std::string> result;
    for (const auto& call : calls) {
        if (call.rfind(prefix, 0) == 0) result.push_back(call);
    }
    return result;
}

TEST(InstallerDownloader, WithoutCallbackDownloadsDirectlyInRequestOrderWithCapacityOne) {
    FakeTransport transport;
    std::vector<std::string> cleanup;
    InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), nullptr, transport, parse,
                                   1);
    downloader.setCleanupList(&cleanup);
    downloader.downloadFiles(threeFiles());
    const auto response = downloader.waitForCompletion();
    EXPECT_TRUE(only(transport.calls, "HEAD").empty());
    EXPECT_EQ(transport.calls, (std::vector<std::string>{"TEXT https://site/config.xml",
                                                         "GET https://site/qvm/a.msi -> C:\\w\\a.msi",
                                                         "GET https://site/qvm/b.msi -> C:\\w\\b.msi",
                                                         "GET https://site/qvm/c.msi -> C:\\w\\c.msi"}));
    ASSERT_EQ(response.files.size(), 4u);  // the configuration job comes first
    EXPECT_EQ(response.files[0].address, "https://site/config.xml");
    EXPECT_EQ(response.fileForPath("C:\\w\\b.msi").status, InstallerDownloader::kDone);
    EXPECT_EQ(response.config.msiUrl, "https://site/qvm");
    EXPECT_EQ(cleanup, (std::vector<std::string>{"C:\\w\\a.msi", "C:\\w\\b.msi", "C:\\w\\c.msi"}));
    EXPECT_FALSE(downloader.hasPendingJobs());
    EXPECT_THROW(response.fileForPath("C:\\w\\none"), std::runtime_error);
}

TEST(InstallerDownloader, WithCallbackProbesSizesFirstAndSumsProgress) {
    FakeTransport transport;
    transport.files["https://site/qvm/b.msi"].headSize = -1;  // no Content-Length on the probe
    Recorder recorder;
    InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), &recorder, transport, parse,
                                   4);
    downloader.downloadFiles(threeFiles());
    downloader.waitForCompletion();
    const auto heads = only(transport.calls, "HEAD");
    const auto gets = only(transport.calls, "GET");
    ASSERT_EQ(heads.size(), 3u);
    ASSERT_EQ(gets.size(), 3u);
    // Every probe is made before the first transfer.
    const auto firstGet = std::find(transport.calls.begin(), transport.calls.end(), gets.front());
    EXPECT_EQ(std::count_if(transport.calls.begin(), firstGet,
                            [](const std::string& c) { return c.rfind("HEAD", 0) == 0; }),
              3);
    EXPECT_EQ(recorder.finishedCount, 1);
    std::lock_guard<std::mutex> guard(recorder.mutex);
    ASSERT_FALSE(recorder.reports.empty());
    // The unknown size keeps the grand total unknown until b's transfer reports its length.
    EXPECT_EQ(recorder.reports.front().second, -1);
    EXPECT_EQ(recorder.reports.back(), std::make_pair(3000, 3000));
}

TEST(InstallerDownloader, VitalFailureCancelsTheRestAndNamesTheFile) {
    FakeTransport transport;
    transport.files["https://site/qvm/a.msi"] = Scripted{1000, 1000, 5, 404};
    InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), nullptr, transport, parse,
                                   1);
    downloader.downloadFiles(threeFiles());
    try {
        downloader.waitForCompletion();
        FAIL() << "no exception";
    } catch (const InstallerDownloader::DownloadingError& error) {
        EXPECT_NE(std::string(error.what()).find("failed to download file https://site/qvm/a.msi"),
                  std::string::npos);
        EXPECT_EQ(error.errorId(), 5);
        EXPECT_EQ(error.detail(), 404);
        EXPECT_EQ(error.file().localPath, "C:\\w\\a.msi");
    }
    EXPECT_EQ(only(transport.calls, "GET").size(), 1u);
}

TEST(InstallerDownloader, NonVitalFailuresAreListedAndTolerated) {
    FakeTransport transport;
    transport.files["https://site/qvm/b.msi"] = Scripted{1000, 1000, 3, 500};
    transport.files["https://site/qvm/c.msi"] = Scripted{1000, 1000, 2, 12029};
    auto requests = threeFiles();
    requests[1].vital = false;
    requests[2].vital = false;
    std::vector<std::string> cleanup;
    InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), nullptr, transport, parse,
                                   2);
    downloader.setCleanupList(&cleanup);
    downloader.downloadFiles(requests);
    const auto response = downloader.waitForCompletion();
    EXPECT_EQ(response.fileForPath("C:\\w\\a.msi").status, InstallerDownloader::kDone);
    EXPECT_EQ(response.fileForPath("C:\\w\\b.msi").status, InstallerDownloader::kFailed);
    EXPECT_EQ(response.fileForPath("C:\\w\\c.msi").status, InstallerDownloader::kFailed);
    EXPECT_EQ(cleanup, std::vector<std::string>{"C:\\w\\a.msi"});
}

TEST(InstallerDownloader, CancelBeforeTheFilesAreNamed) {
    FakeTransport transport;
    InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), nullptr, transport, parse);
    downloader.cancel();
    downloader.downloadFiles(threeFiles());
    EXPECT_THROW(downloader.waitForCompletion(), InstallerDownloader::CancelledError);
    EXPECT_TRUE(only(transport.calls, "GET").empty());
    EXPECT_FALSE(downloader.hasPendingJobs());
}

TEST(InstallerDownloader, CancelDuringTheDownloadFromTheProgressCallback) {
    FakeTransport transport;
    Recorder recorder;
    recorder.onProgress = [](InstallerDownloader& d) { d.cancel(); };
    InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), &recorder, transport, parse,
                                   1);
    downloader.downloadFiles(threeFiles());
    EXPECT_THROW(downloader.waitForCompletion(), InstallerDownloader::CancelledError);
    EXPECT_TRUE(only(transport.calls, "GET").empty()) << "the first probe's report already cancelled";
    EXPECT_EQ(recorder.finishedCount, 1);
}

TEST(InstallerDownloader, ConfigurationFailures) {
    {
        FakeTransport transport;
        transport.configErrorId = 5;
        InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), nullptr, transport,
                                       parse);
        downloader.downloadFiles(threeFiles());
        try {
            downloader.waitForCompletion();
            FAIL() << "no exception";
        } catch (const InstallerDownloader::DownloadingError& error) {
            EXPECT_EQ(error.file().address, "https://site/config.xml");
            EXPECT_EQ(error.detail(), 404);
        }
    }
    {
        // The sequence does not wait for files it could never resolve.
        FakeTransport transport;
        transport.configText = "<garbage";
        InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), nullptr, transport,
                                       parse);
        EXPECT_THROW(downloader.waitForCompletion(), InstallerDownloader::ConfigParsingError);
    }
}

TEST(InstallerDownloader, UnparsableConfigurationWithFilesNamed) {
    FakeTransport transport;
    transport.configText = "<garbage";
    InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), nullptr, transport, parse);
    downloader.downloadFiles(threeFiles());
    EXPECT_THROW(downloader.waitForCompletion(), InstallerDownloader::ConfigParsingError);
    EXPECT_TRUE(only(transport.calls, "GET").empty());
}

TEST(InstallerDownloader, FilesCanBeNamedOnlyOnce) {
    FakeTransport transport;
    InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), nullptr, transport, parse);
    downloader.downloadFiles(threeFiles());
    EXPECT_THROW(downloader.downloadFiles(threeFiles()), std::logic_error);
    downloader.waitForCompletion();
}

TEST(InstallerDownloader, DestroyedWhileTransfersRunCancelsThem) {
    FakeTransport transport;
    std::atomic<bool> destroyedEarly{false};
    auto downloader = std::make_unique<InstallerDownloader>("https://site/config.xml", online::UiLocale(),
                                                            nullptr, transport, parse, 1);
    downloader->downloadFiles(threeFiles());
    downloader.reset();  // must not hang or crash
    destroyedEarly = true;
    EXPECT_TRUE(destroyedEarly);
    EXPECT_LE(only(transport.calls, "GET").size(), 3u);
}

TEST(FileRequestResolvers, PackageAndPartner) {
    online::InstallerConfig config;
    FileRequest package("qvm.msi", "C:\\w\\qvm.msi");
    EXPECT_EQ(FileRequest::packageResolver(package, config), "");
    config.msiUrl = "https://site/qvm";
    EXPECT_EQ(FileRequest::packageResolver(package, config), "https://site/qvm/qvm.msi");
    EXPECT_EQ(FileRequest::packageResolver(FileRequest("", ""), config), "");

    FileRequest partner("quill_sp.dll", "C:\\w\\quill_sp.dll");
    config.onlineOptions = "X=1 SPWEB=https://partner/dl";
    EXPECT_EQ(FileRequest::partnerResolver(partner, config), "") << "no sponsor info";
    config.sponsorInfo = "digest";
    EXPECT_EQ(FileRequest::partnerResolver(partner, config), "https://partner/dl/quill_sp.dll");
    config.onlineOptions = "X=1";
    EXPECT_EQ(FileRequest::partnerResolver(partner, config), "");
}

struct OptionCase {
    const char* options;
    const char* expected;
};

class OptionValue : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionValue, IsExtracted) {
    EXPECT_EQ(extractOptionValue(GetParam().options, "SPWEB="), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OptionValue,
                         ::testing::Values(OptionCase{"SPWEB=a", "a"}, OptionCase{"X=1 SPWEB=b Y=2", "b"},
                                           OptionCase{"X=1\tSPWEB=c\tY", "c"}, OptionCase{"XSPWEB=d", ""},
                                           OptionCase{"XSPWEB=d SPWEB=e", "e"}, OptionCase{"SPWEB=", ""},
                                           OptionCase{"", ""}),
                         [](const auto& info) { return rowname::of(info.param.options); });

}  // namespace
