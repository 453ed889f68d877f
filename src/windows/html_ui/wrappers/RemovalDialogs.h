#pragma once

// The five screens of the out-of-date runtime removal on the installer's dialog base. Like the other
// screens, each holds what its owner sets before show / display, pushes it into its page once the page
// has loaded (through the removal's page calls, whose texts are quoted literals), and keeps what the
// user changed for the owner to read after show returns.

#include <string>
#include <vector>

#include "InstallerDialogs.h"
#include "removal/RemovalRecords.h"

namespace qscrub::ui {

// The offer: kNext uninstall, kLinkAction "see the list", kCancelled remind me later or closed.
class QuillScrubDialog : public ::ui::ScreenDialog {
  public:
    explicit QuillScrubDialog(const ::ui::DialogContext& context)
        : ScreenDialog("quillscrub.html", context) {}

    void notify(const std::string& name, const std::vector<std::string>& values) override;
};

// The list with one check box per entry: kNext keeps the user's choice in `entries`; Back sends
// "cancel", so back and closed both give kCancelled.
class QuillScrubVersionsDialog : public ::ui::ScreenDialog {
  public:
    explicit QuillScrubVersionsDialog(const ::ui::DialogContext& context)
        : ScreenDialog("quillscrub_versions.html", context) {}
    std::vector<VersionEntry> entries;

    void onDocumentComplete() override;
    void notify(const std::string& name, const std::vector<std::string>& values) override;
};

// Displayed while the runtimes are removed (progress view), then shown modally with `finished` set:
// kNext, or kLinkAction "view the list".
class QuillScrubProgressDialog : public ::ui::ScreenDialog {
  public:
    explicit QuillScrubProgressDialog(const ::ui::DialogContext& context)
        : ScreenDialog("quillscrub_progress.html", context) {}
    bool finished = false;

    void onDocumentComplete() override;
    void notify(const std::string& name, const std::vector<std::string>& values) override;
    // From the run's thread while the page is displayed: the runtime being removed, its 1-based
    // position and how many there are.
    void setStatus(const std::string& displayName, int position, int total);
};

// What was removed and what is still out of date.
class QuillScrubCompleteDialog : public ::ui::ScreenDialog {
  public:
    explicit QuillScrubCompleteDialog(const ::ui::DialogContext& context)
        : ScreenDialog("quillscrub_complete.html", context) {}
    std::vector<InstalledRecord> uninstalled;
    std::vector<InstalledRecord> remaining;

    void onDocumentComplete() override;
};

// The out-of-date runtimes a deployment rule set keeps the installer from removing.
class QuillScrubDRSDialog : public ::ui::ScreenDialog {
  public:
    explicit QuillScrubDRSDialog(const ::ui::DialogContext& context)
        : ScreenDialog("quillscrub_drs.html", context) {}
    std::vector<InstalledRecord> candidates;

    void onDocumentComplete() override;
};

}  // namespace qscrub::ui
