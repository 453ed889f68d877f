#include "DownloadDialogAdapter.h"

#include "browsers/BrowserSettings.h"
#include "online/dialogs/DownloadDialog.h"
#include "online/dialogs/DownloadDialogController.h"
#include "log/Logger.h"

namespace online {

DownloadDialogAdapter::DownloadDialogAdapter() = default;

DownloadDialogAdapter::~DownloadDialogAdapter() = default;

InstallerDownloader::ProgressCallback* DownloadDialogAdapter::prepare(const UiLocale& locale) {
    // The controller refers to the dialog: it goes first.
    controller_.reset();
    dialog_ = std::make_unique<dialogs::CDownloadDialog>(locale.languageId, browsers::kProductSiteUrl);
    controller_ = std::make_unique<dialogs::DownloadDialogController>(*dialog_);
    dialog_->setCancelHandler(controller_.get());
    return controller_.get();
}

void DownloadDialogAdapter::show() {
    if (!dialog_) return;
    const int result = dialog_->show(GetActiveWindow());
    LOG_INFO("Download dialog closed with " << result);
}

void DownloadDialogAdapter::destroy() {
    controller_.reset();
    dialog_.reset();
}

}  // namespace online
