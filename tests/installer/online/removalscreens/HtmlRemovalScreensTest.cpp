// The removal's screens on the real pages, rendered by headless Chromium through the page host, which
// plays the user from scenario.json (its steps follow the order of the tests below: the first tests
// look into single dialogs, the last ones run the whole removal on a scripted machine).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "online/adapters/removal/HtmlRemovalScreens.h"
#include "removal/QuillScrubSequence.h"
#include "html_ui/wrappers/RemovalDialogs.h"
#include "RemovalFakes.h"
#include "PageProbe.h"
#include "TestSupport.h"

namespace {

using qscrub::testing::runtime;

template <class Screen>
using Probe = testsupport::PageProbe<Screen>;

// Names a page must show as they are, and must not run.
const std::string kQuotedName = "Quill 6 Update 45 ');window.injected=1;//";
const std::string kMarkupName = "Quill \"8\" <b>Update</b> 51 & $1";

std::vector<qscrub::VersionEntry> entriesOf(const std::vector<std::string>& names) {
    std::vector<qscrub::VersionEntry> entries;
    for (const auto& name : names) {
        qscrub::VersionEntry entry;
        entry.record.displayName = name;
        entries.push_back(entry);
    }
    return entries;
}

TEST(RemovalDialogs, VersionsListTheEntriesAndReportTheUntickedOne) {
    Probe<qscrub::ui::QuillScrubVersionsDialog> versions;
    versions.entries = entriesOf({kQuotedName, kMarkupName, "Quill 7 Update 10"});
    versions.entries[2].selected = false;
    EXPECT_EQ(versions.show(), ui::Dialog::kNext);
    EXPECT_EQ(versions.listed("qvmVersionList", "label"),
              kQuotedName + "|" + kMarkupName + "|Quill 7 Update 10");
    EXPECT_EQ(versions.text("typeof window.injected"), "undefined");
    ASSERT_EQ(versions.entries.size(), 3u);
    EXPECT_TRUE(versions.entries[0].selected);
    EXPECT_FALSE(versions.entries[1].selected);  // unticked on the page
    EXPECT_FALSE(versions.entries[2].selected);  // pushed unticked, left so
}

// The progress screen, told by the scenario when its screenshot of the progress view is taken.
class ProgressProbe : public Probe<qscrub::ui::QuillScrubProgressDialog> {
  public:
    ProgressProbe() : shot_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~ProgressProbe() override { CloseHandle(shot_); }
    void notify(const std::string& name, const std::vector<std::string>& values) override {
        if (name == "screenshotTaken") {
            SetEvent(shot_);
            return;
        }
        qscrub::ui::QuillScrubProgressDialog::notify(name, values);
    }
    // Keeps the view up for the screenshot; bounded, and a missed one only leaves the picture wrong.
    void awaitScreenshot() { WaitForSingleObject(shot_, 10000); }

  private:
    HANDLE shot_;
};

TEST(RemovalDialogs, ProgressShowsTheStatusThenTheFinishedView) {
    ProgressProbe progress;
    progress.display();
    progress.setStatus(kMarkupName, 2, 3);
    const std::string status = progress.text("document.getElementById('uninstallStatus').textContent");
    EXPECT_NE(status.find(kMarkupName), std::string::npos) << status;
    EXPECT_NE(status.find("2"), std::string::npos) << status;
    EXPECT_NE(status.find("3"), std::string::npos) << status;
    EXPECT_TRUE(progress.visible("loader"));
    EXPECT_FALSE(progress.visible("nextBtn"));
    progress.awaitScreenshot();
    progress.hide();

    progress.finished = true;
    EXPECT_EQ(progress.show(), ui::Dialog::kLinkAction);
    EXPECT_TRUE(progress.visible("nextBtn"));
    EXPECT_FALSE(progress.visible("loader"));
}

TEST(RemovalDialogs, TheRuleSetScreenListsTheCandidates) {
    Probe<qscrub::ui::QuillScrubDRSDialog> drs;
    drs.candidates = {runtime("1.6.0_45-b06"), runtime("1.8.0_51-b16")};
    drs.candidates[1].displayName = kMarkupName;
    EXPECT_EQ(drs.show(), ui::Dialog::kNext);
    EXPECT_EQ(drs.listed("versionList", "li"), "Quill 1.6.0_45-b06|" + kMarkupName);
    EXPECT_TRUE(drs.visible("description"));
}

qscrub::BaselineFamilyNode family(const std::string& id, const std::string& baseline,
                                  const std::string& latest) {
    qscrub::BaselineFamilyNode node;
    node.hasId = true;
    node.id = id;
    node.baselineVersion = baseline;
    node.latestVersion = latest;
    return node;
}

// Two out-of-date runtimes (1.6.0_45 listed first, then 1.8.0_51) and a current one, on a machine
// whose removals succeed.
struct RemovalRun {
    qscrub::testing::FakeEnvironment environment;
    qscrub::testing::RecordingReport report;
    online::HtmlRemovalScreens screens{::ui::DialogContext::ofUserLocale()};

    RemovalRun() {
        environment.installed = {runtime("1.8.0_51-b16"), runtime("1.6.0_45-b06"), runtime("1.7.0_80-b15")};
        environment.baselines = qscrub::SecurityBaselines({family("1.8.0_65", "1.8.0_65", "1.8.0_65-b17"),
                                                           family("1.7.0_80", "1.7.0_80", "1.7.0_80-b15"),
                                                           family("1.6.0_45", "1.6.0_51", "1.6.0_51-b10")});
    }
    void go() {
        qscrub::QuillScrubSequence(environment, screens, {32, QuillVersionDetails("1.8.0_65-b17")})
            .run(false, report);
    }
    std::string uninstalled() const {
        std::string text;
        for (const auto& version : environment.uninstalled) text += (text.empty() ? "" : ",") + version;
        return text;
    }
};

TEST(HtmlRemovalScreens, TheUntickedRuntimeIsKept) {
    testsupport::LogWatch log;
    RemovalRun run;
    run.go();  // see the list, untick 1.6.0_45, Next; then the list of what was done
    EXPECT_EQ(run.uninstalled(), "1.8.0_51-b16");
    ASSERT_EQ(run.report.results.size(), 1u);
    EXPECT_EQ(run.report.results[0], "1.8.0_51-b16=1");
    EXPECT_EQ(qscrub::testing::names(run.environment.installed), "1.6.0_45-b06,1.7.0_80-b15");
    EXPECT_TRUE(log.messages("ERROR").empty());
}

TEST(HtmlRemovalScreens, LaterAfterBackRemovesNothing) {
    testsupport::LogWatch log;
    RemovalRun run;
    run.go();  // see the list, untick one, Back; then remind me later
    EXPECT_EQ(run.uninstalled(), "");
    EXPECT_TRUE(run.report.results.empty());
    EXPECT_TRUE(run.report.ignored);
    // The screens were shown, not skipped: a page that cannot be shown counts as cancelled and logs.
    EXPECT_TRUE(log.messages("ERROR").empty());
}

}  // namespace
