#pragma once

// The run sequence's screens as the installer's HTML dialogs: welcome and destination folder with the
// cancel confirmation, the progress screen (non-modal, fed by the progress controller), the error
// screen and the test switches' screens. The connection-error help and the completion screen test
// are given as functions by the entry point.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "InstallerDialogs.h"
#include "Services.h"

namespace online {

class HtmlScreens : public Screens {
  public:
    // `versionText` is the installer's own version in full, for the cancel confirmation;
    // `errorHelp` shows the connection-error dialog (true for Retry); `finalScreenTest` runs the
    // completion screen test; `defaultFolder` proposes the folder of the folder-screen test.
    HtmlScreens(std::string versionText, std::function<bool(int messageId)> errorHelp,
                std::function<void(bool showVerify)> finalScreenTest);
    ~HtmlScreens() override;

    bool errorHelpDialog(int messageId) override;
    DialogResult welcome(bool& changeFolder) override;
    DialogResult changeFolder(std::string& folder) override;
    void showProgress(const std::vector<std::string>& bannerUrls) override;
    void hideProgress() override;
    void errorDialog(int errorCode) override;
    void testFinalDialog(bool showVerify) override;
    void testSetupErrorDialog() override;
    void testProgressDialog() override;
    void testWelcomeDialog() override;
    void testChangeDialog(const std::string& folder) override;
    void testErrorHelpDialog() override;

    // The bar of the progress screen while it is up; from any thread (the progress controller's).
    void setProgress(double percent);

  private:
    ui::CancelConfirmation confirmation_;
    std::function<bool(int)> errorHelp_;
    std::function<void(bool)> finalScreenTest_;
    std::mutex progressLock_;
    std::unique_ptr<ui::ProgressDialog> progress_;
};

// A dialog result as the run sequence's seam names it.
DialogResult toDialogResult(std::int32_t code);

}  // namespace online
