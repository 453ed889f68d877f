#pragma once

// The run sequence's screens as the installer's HTML dialogs: welcome and destination folder with the
// cancel confirmation, the progress screen (non-modal, fed by the progress controller as its sink),
// the error screen and the test switches' screens. The connection-error help is the classic dialog
// (ClassicDialogScreens wraps this object); the completion screen test is given as a function.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "html_ui/wrappers/InstallerDialogs.h"
#include "progress/ProgressSink.h"
#include "online/Services.h"

namespace online {

class HtmlScreens : public Screens, public ScreenPreviews, public ProgressSink {
  public:
    // `versionText` is the installer's own version in full, for the cancel confirmation;
    // `finalScreenTest` runs the completion screen test; every page shows in `pages`' locale.
    HtmlScreens(std::string versionText, std::function<void(bool showVerify)> finalScreenTest,
                ui::DialogContext pages);
    ~HtmlScreens() override;

    // The classic dialog stands in front of this one: here a help request counts as Cancel.
    bool errorHelpDialog(int messageId, const UiLocale& locale) override;
    DialogResult welcome(bool& changeFolder) override;
    DialogResult changeFolder(std::string& folder) override;
    std::string whyNotShown() override { return notShown_; }
    void showProgress(const std::vector<std::string>& bannerUrls) override;
    void hideProgress() override;
    void errorDialog(ExitCode errorCode) override;
    void testFinalDialog(bool showVerify) override;
    void testSetupErrorDialog() override;
    void testProgressDialog() override;
    void testWelcomeDialog() override;
    void testChangeDialog(const std::string& folder) override;
    void testErrorHelpDialog(const UiLocale& locale) override;

    // The bar of the progress screen while it is up; from any thread (the progress controller's).
    void setProgress(double percent) override;

  private:
    ui::DialogContext pages_;
    ui::CancelConfirmation confirmation_;
    std::function<void(bool)> finalScreenTest_;
    std::mutex progressLock_;
    std::unique_ptr<ui::ProgressDialog> progress_;
    int lastPercent_ = -1;  // under progressLock_
    std::string notShown_;
};

// A dialog result as the run sequence's seam names it.
DialogResult toDialogResult(std::int32_t code);

}  // namespace online
