#pragma once

// The classic download dialog and its controller behind the downloader of an interactive run.

#include <memory>

#include "DownloadProgressUi.h"

namespace dialogs {
class CDownloadDialog;
class DownloadDialogController;
}  // namespace dialogs

namespace online {

class DownloadDialogAdapter : public DownloadProgressUi {
  public:
    DownloadDialogAdapter();
    ~DownloadDialogAdapter() override;

    InstallerDownloader::ProgressCallback* prepare(const UiLocale& locale) override;
    // Owned by the active window; logs the dialog's result.
    void show() override;
    void destroy() override;

  private:
    std::unique_ptr<dialogs::CDownloadDialog> dialog_;
    std::unique_ptr<dialogs::DownloadDialogController> controller_;
};

}  // namespace online
