// The run sequence's downloader over InstallerDownloader and a scripted transport: each outcome, and
// the configuration document's values in every outcome after the document parsed.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "online/downloader/DownloaderAdapter.h"

namespace {

class ScriptedTransport : public DownloadTransport {
  public:
    bool configUnparsable = false;
    int fileErrorId = 0;
    std::string fetchText(const std::string&) override { return configUnparsable ? "<config" : "<config/>"; }
    void probeSize(const std::string&, TransferListener& listener) override { listener.progress(0, 10); }
    void fetchFile(const std::string&, const std::string&, TransferListener& listener,
                   PartialFile&) override {
        listener.progress(0, 10);
        if (fileErrorId) throw TransferError("transfer failed", fileErrorId, 12030);
        listener.progress(10, 10);
    }
    void discardPartial(PartialFile&) noexcept override {}
};

online::InstallerConfig parse(const std::string& text, const online::UiLocale&) {
    if (text != "<config/>") throw std::runtime_error("does not parse");
    online::InstallerConfig config;
    config.msiUrl = "https://site.example/qvm";
    config.postStatus = "https://site.example/ping";
    config.countryLookup = "https://site.example/country";
    return config;
}

std::vector<online::DownloadRequest> requests() {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return {online::DownloadRequest{"qvm1.8.0_65full.msi", std::string(folder) + "adapter-full.msi", true,
                                    false}};
}

struct Case {
    const char* name;
    bool configUnparsable;
    int fileErrorId;
    online::DownloadOutcome::Kind kind;
    const char* postStatus;  // the configuration the outcome carries
};

class DownloaderAdapterOutcomes : public ::testing::TestWithParam<Case> {};

TEST_P(DownloaderAdapterOutcomes, CarryTheParsedConfiguration) {
    const Case& c = GetParam();
    ScriptedTransport transport;
    transport.configUnparsable = c.configUnparsable;
    transport.fileErrorId = c.fileErrorId;
    online::DownloaderAdapter downloader(transport, parse);
    downloader.start("https://site.example/config.xml", online::UiLocale(), false, requests());
    const online::DownloadOutcome outcome = downloader.waitForCompletion();
    downloader.destroy();
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.config.postStatus, c.postStatus);
    if (c.kind == online::DownloadOutcome::Kind::DownloadingError) {
        EXPECT_EQ(outcome.errorId, c.fileErrorId);
        EXPECT_EQ(outcome.failedUrl, "https://site.example/qvm/qvm1.8.0_65full.msi");
    }
    for (const auto& path : downloader.takeFinishedFiles()) DeleteFileA(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloaderAdapterOutcomes,
    ::testing::Values(
        Case{"completed", false, 0, online::DownloadOutcome::Kind::Completed, "https://site.example/ping"},
        // The document parsed before the package failed: the failure ping still has its address.
        Case{"package_fails", false, 713, online::DownloadOutcome::Kind::DownloadingError,
             "https://site.example/ping"},
        Case{"document_fails", true, 0, online::DownloadOutcome::Kind::ConfigParsingError, ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
