// The controller between the downloader and the download dialog: the share it stores from the first
// report, the elapsed time only after two seconds, the end of the download and Cancel, with a clock the
// test moves and a real downloader over a scripted transport.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "online/dialogs/DownloadDialog.h"
#include "online/dialogs/DownloadDialogController.h"

namespace {

struct Report {
    std::uint64_t clockMs;
    std::int32_t done;
    std::int32_t total;
    double elapsed;  // what the dialog holds afterwards
    double percent;
};

class ControllerTable : public ::testing::Test {
  protected:
    std::uint64_t now = 0;
    dialogs::CDownloadDialog dialog{1033, "https://localhost"};
    dialogs::DownloadDialogController controller{dialog, [this] { return now; }};
};

TEST_F(ControllerTable, ShareFromTheFirstReportElapsedTimeAfterTwoSeconds) {
    const Report reports[] = {
        {5000, 0, -1, 0.0, 0.0},       // size unknown: no stopwatch yet
        {5000, 0, 0, 0.0, 0.0},        // nothing to share
        {6000, 50, 1000, 0.0, 5.0},    // starts the stopwatch; the bar moves, no estimate yet
        {6500, 100, 1000, 0.0, 10.0},  // 0.5 s
        {8000, 200, 1000, 0.0, 20.0},  // exactly 2 s: still no elapsed time
        {8001, 250, 1000, 2.001, 25.0},   {16000, 1000, 4000, 10.0, 25.0},
        {16500, 0, -1, 10.0, 25.0},        // a report without a total changes nothing
        {17000, 4400, 4000, 11.0, 110.0},  // more than announced: the dialog clamps
    };
    for (const auto& report : reports) {
        now = report.clockMs;
        controller.progress(report.done, report.total);
        const auto state = dialog.state();
        EXPECT_DOUBLE_EQ(state.elapsedSeconds, report.elapsed) << "at " << report.clockMs;
        EXPECT_DOUBLE_EQ(state.percent, report.percent) << "at " << report.clockMs;
        EXPECT_FALSE(state.finished);
    }
}

TEST_F(ControllerTable, FinishedMarksTheDialogWithoutAWindow) {
    EXPECT_FALSE(controller.active());
    controller.finished();
    EXPECT_TRUE(dialog.state().finished);
    EXPECT_FALSE(controller.active());
    // Without a downloader Cancel still lets the dialog close.
    EXPECT_TRUE(controller.confirmCancel());
}

// Serves the configuration at once and one file that trickles until the listener stops it.
class TricklingTransport : public DownloadTransport {
  public:
    std::atomic<int> reports{0};
    std::string fetchText(const std::string&) override { return "<config/>"; }
    void probeSize(const std::string&, TransferListener& listener) override { listener.progress(0, 1 << 20); }
    void fetchFile(const std::string&, const std::string&, TransferListener& listener,
                   PartialFile&) override {
        for (std::int32_t done = 0;; done = (done + 1) % (1 << 20)) {
            listener.progress(done, 1 << 20);  // throws once the download is cancelled
            ++reports;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void discardPartial(PartialFile&) noexcept override {}
};

online::InstallerConfig parse(const std::string&, const online::UiLocale&) {
    online::InstallerConfig config;
    config.msiUrl = "https://site/qvm";
    return config;
}

TEST(DownloadDialogController, CancelFromTheDialogCancelsTheDownloadAndClosesIt) {
    std::atomic<std::uint64_t> now{0};
    dialogs::CDownloadDialog dialog(1033, "https://localhost");
    dialogs::DownloadDialogController controller(dialog, [&] { return now.load(); });
    TricklingTransport transport;
    {
        InstallerDownloader downloader("https://site/config.xml", online::UiLocale(), &controller, transport,
                                       parse, 2);
        EXPECT_TRUE(controller.active());
        downloader.downloadFiles({FileRequest("a.msi", "C:\\qtw-never\\a.msi")});
        while (transport.reports < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        now = 3000;  // the stopwatch started at 0 with an earlier report
        const int before = transport.reports;
        while (transport.reports < before + 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GT(dialog.state().elapsedSeconds, 2.0);
        EXPECT_TRUE(controller.confirmCancel());
        EXPECT_THROW(downloader.waitForCompletion(), InstallerDownloader::CancelledError);
    }
    EXPECT_TRUE(dialog.state().finished);
    EXPECT_FALSE(controller.active());
}

}  // namespace
