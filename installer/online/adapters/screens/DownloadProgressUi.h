#pragma once

// What an interactive download shows: the downloader reports to the callback it is given, and the
// run sequence shows the window once downloads are still pending after the welcome screen.

#include "online/downloader/InstallerDownloader.h"
#include "online/Services.h"

namespace online {

class DownloadProgressUi {
  public:
    virtual ~DownloadProgressUi() = default;
    // Makes the window's objects for a new download in the locale's language and answers the
    // callback the downloader is to report to (owned here, alive until destroy).
    virtual InstallerDownloader::ProgressCallback* prepare(const UiLocale& locale) = 0;
    // Shows the window modally until the download ends or the user cancels it.
    virtual void show() = 0;
    // Ends the objects; the downloader reporting to them must be gone already.
    virtual void destroy() = 0;
};

}  // namespace online
