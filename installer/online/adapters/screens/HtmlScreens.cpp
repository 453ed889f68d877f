#include "HtmlScreens.h"

#include <exception>

#include "log/Logger.h"
#include "resources/StringIds.h"

namespace online {

DialogResult toDialogResult(std::int32_t code) {
    switch (code) {
        case ui::Dialog::kCancelled:
            return DialogResult::Cancelled;
        case ui::Dialog::kNext:
            return DialogResult::Next;
        case ui::Dialog::kBack:
            return DialogResult::Back;
        case ui::Dialog::kLinkAction:
            return DialogResult::LinkAction;
        default:
            return DialogResult::None;
    }
}

HtmlScreens::HtmlScreens(std::string versionText, std::function<void(bool)> finalScreenTest,
                         ui::DialogContext pages)
    : pages_(std::move(pages)),
      confirmation_(std::move(versionText)),
      finalScreenTest_(std::move(finalScreenTest)) {}

HtmlScreens::~HtmlScreens() = default;

bool HtmlScreens::errorHelpDialog(int, const UiLocale&) { return false; }

namespace {

// A page that did not load answers as cancelled; the run must not take that for the user's cancel. A
// browser engine that cannot even be started (a stripped or broken system) is such a page too: the
// dialog is made and shown inside the guard. `take` copies the page's choices out of a dialog that
// was shown.
template <typename DialogType, typename Prepare, typename Take>
DialogResult showOrSayWhyNot(const ui::DialogContext& pages, std::string& notShown, Prepare prepare,
                             Take take) {
    notShown.clear();
    try {
        DialogType dialog(pages);
        prepare(dialog);
        const std::int32_t code = dialog.show();
        if (code == ui::Dialog::kCancelled && dialog.loadState() != 2) {
            notShown = dialog.loadFailure();
            return DialogResult::NotShown;
        }
        take(dialog);
        return toDialogResult(code);
    } catch (const std::exception& error) {
        notShown = error.what();
    } catch (...) {
        notShown = "an unknown failure";
    }
    return DialogResult::NotShown;
}

}  // namespace

DialogResult HtmlScreens::welcome(bool& changeFolder) {
    return showOrSayWhyNot<ui::WelcomeDialog>(
        pages_, notShown_,
        [&](ui::WelcomeDialog& dialog) {
            dialog.setCancelHandler(&confirmation_);
            dialog.changeFolder = changeFolder;
        },
        [&](ui::WelcomeDialog& dialog) { changeFolder = dialog.changeFolder; });
}

DialogResult HtmlScreens::changeFolder(std::string& folder) {
    return showOrSayWhyNot<ui::ChangeFolderDialog>(
        pages_, notShown_,
        [&](ui::ChangeFolderDialog& dialog) {
            dialog.setCancelHandler(&confirmation_);
            dialog.folder = folder;
        },
        [&](ui::ChangeFolderDialog& dialog) { folder = dialog.folder; });
}

void HtmlScreens::showProgress(const std::vector<std::string>& bannerUrls) {
    auto dialog = std::make_unique<ui::ProgressDialog>(pages_);
    dialog->bannerAddresses = bannerUrls;
    dialog->display();
    std::lock_guard<std::mutex> lock(progressLock_);
    progress_ = std::move(dialog);
    lastPercent_ = -1;
}

void HtmlScreens::hideProgress() {
    std::unique_ptr<ui::ProgressDialog> dialog;
    {
        std::lock_guard<std::mutex> lock(progressLock_);
        dialog = std::move(progress_);
    }
    if (dialog) dialog->hide();
}

void HtmlScreens::setProgress(double percent) {
    std::lock_guard<std::mutex> lock(progressLock_);
    if (!progress_) return;
    progress_->setProgress(percent);
    // Whole-percent steps only: the controller reports far more often than the bar visibly moves.
    const int whole = static_cast<int>(percent);
    if (whole == lastPercent_) return;
    lastPercent_ = whole;
    LOG_TRACE("Progress page set to " << whole << "%");
}

void HtmlScreens::errorDialog(ExitCode errorCode) {
    ui::ErrorDialog dialog(pages_);
    dialog.errorCode = exitCodeValue(errorCode);
    dialog.show();
}

void HtmlScreens::testFinalDialog(bool showVerify) {
    if (finalScreenTest_) finalScreenTest_(showVerify);
}

void HtmlScreens::testSetupErrorDialog() { errorDialog(ExitCode::Success); }

void HtmlScreens::testProgressDialog() {
    ui::ProgressDialog dialog(pages_);
    dialog.show();
}

void HtmlScreens::testWelcomeDialog() {
    bool changeFolder = false;
    welcome(changeFolder);
}

void HtmlScreens::testChangeDialog(const std::string& folder) {
    std::string chosen = folder;
    changeFolder(chosen);
}

void HtmlScreens::testErrorHelpDialog(const UiLocale& locale) {
    errorHelpDialog(IDS_CONNECTION_ERROR_TEXT, locale);
}

}  // namespace online
