#include "HtmlRemovalScreens.h"

namespace online {

HtmlRemovalScreens::HtmlRemovalScreens(::ui::DialogContext pages) : pages_(std::move(pages)) {}

HtmlRemovalScreens::~HtmlRemovalScreens() = default;

int HtmlRemovalScreens::showScrub() {
    qscrub::ui::QuillScrubDialog dialog(pages_);
    return dialog.show();
}

int HtmlRemovalScreens::showVersions(std::vector<qscrub::VersionEntry>& entries) {
    qscrub::ui::QuillScrubVersionsDialog dialog(pages_);
    dialog.entries = entries;
    const int result = dialog.show();
    // Back discards what was unticked: the sequence starts over with every entry selected.
    if (result == qscrub::ui::QuillScrubVersionsDialog::kNext) entries = dialog.entries;
    return result;
}

void HtmlRemovalScreens::displayProgress() {
    if (!progress_) progress_ = std::make_unique<qscrub::ui::QuillScrubProgressDialog>(pages_);
    progress_->finished = false;
    progress_->display();
}

void HtmlRemovalScreens::setProgressStatus(const std::string& displayName, int position, int total) {
    if (progress_) progress_->setStatus(displayName, position, total);
}

void HtmlRemovalScreens::hideProgress() {
    if (progress_) progress_->hide();
}

int HtmlRemovalScreens::showProgressFinished() {
    std::unique_ptr<qscrub::ui::QuillScrubProgressDialog> dialog = std::move(progress_);
    if (!dialog) dialog = std::make_unique<qscrub::ui::QuillScrubProgressDialog>(pages_);
    dialog->finished = true;
    return dialog->show();
}

void HtmlRemovalScreens::showComplete(const std::vector<qscrub::InstalledRecord>& uninstalled,
                                      const std::vector<qscrub::InstalledRecord>& remaining) {
    qscrub::ui::QuillScrubCompleteDialog dialog(pages_);
    dialog.uninstalled = uninstalled;
    dialog.remaining = remaining;
    dialog.show();
}

void HtmlRemovalScreens::showDeploymentRuleSet(const std::vector<qscrub::InstalledRecord>& candidates) {
    qscrub::ui::QuillScrubDRSDialog dialog(pages_);
    dialog.candidates = candidates;
    dialog.show();
}

}  // namespace online
