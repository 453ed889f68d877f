#pragma once

// The installer's screens on top of ui::Dialog. Each names its page, holds the parameters its owner
// sets before show / display, pushes them into the page once it has loaded, and keeps what the user
// changed there for the owner to read after show returns. Page pushes and notifications run on the UI
// thread; owners touch the parameters only before show and after it has returned.

#include <cstdint>
#include <string>
#include <vector>

#include "html_ui/engine/Dialog.h"

namespace ui {

// Asks whether the installation should really be cancelled (a Yes / No box, No by default). A box
// that fails counts as Yes.
class CancelConfirmation : public Dialog::CancelHandler {
  public:
    // `versionText` is the installer's own version in full ("1.8.0_65-b17").
    explicit CancelConfirmation(std::string versionText) : versionText_(std::move(versionText)) {}
    bool confirmCancel() override { return show(); }
    bool show();

  private:
    std::string versionText_;
};

// The base of the screens: a page call that fails (page not loaded, script error) is logged and the
// screen carries on; the result of a modal run never depends on it.
class ScreenDialog : public Dialog {
  public:
    using Dialog::Dialog;

  protected:
    void push(const std::string& script) noexcept;
};

class WelcomeDialog : public ScreenDialog {
  public:
    explicit WelcomeDialog(const DialogContext& context) : ScreenDialog("welcome.html", context) {}
    bool showChangeFolderChoice = true;
    bool changeFolder = false;  // the check box

    void onDocumentComplete() override;
    void notify(const std::string& name, const std::vector<std::string>& values) override;
};

class ChangeFolderDialog : public ScreenDialog {
  public:
    explicit ChangeFolderDialog(const DialogContext& context) : ScreenDialog("change_folder.html", context) {}
    bool showBackButton = true;
    // The proposed folder in, the chosen one out, in the system ANSI code page: the picker answers
    // in it, and the Windows Installer's command line takes it so.
    std::string folder;

    void onDocumentComplete() override;
    void notify(const std::string& name, const std::vector<std::string>& values) override;
    // The shell's folder picker over the computer's drives; true and `folder` set when the user
    // picked a file-system folder.
    bool browseForFolder();

  private:
    void pushFolder();
};

class ProgressDialog : public ScreenDialog {
  public:
    explicit ProgressDialog(const DialogContext& context) : ScreenDialog("progress.html", context) {}
    std::vector<std::string> bannerAddresses;
    std::int32_t bannerSwitchInterval = 0;  // milliseconds; 0 keeps the page's own

    void onDocumentComplete() override;
    // From any thread: moves the bar to `percent` (the page clamps it to 0..100).
    void setProgress(double percent);
};

class ErrorDialog : public ScreenDialog {
  public:
    explicit ErrorDialog(const DialogContext& context) : ScreenDialog("error.html", context) {}
    std::int32_t updateWording = 0;  // 1: the texts speak of an update
    std::int32_t errorCode = 0;

    void onDocumentComplete() override;
};

class CompleteDialog : public ScreenDialog {
  public:
    explicit CompleteDialog(const DialogContext& context) : ScreenDialog("complete.html", context) {}
    bool showBackButton = true;
    bool showSecurityNote = false;
    bool showRestartChoice = false;
    bool restartBrowser = true;  // the check box
    std::int32_t showVerifyNote = 0;
    std::string partnerId;

    void onDocumentComplete() override;
    void notify(const std::string& name, const std::vector<std::string>& values) override;

  private:
    // Before the dialog closes with the restart choice shown and not ticked: the user may still
    // choose the restart.
    void promptForRestart();
};

class RestoreSecurityDialog : public ScreenDialog {
  public:
    explicit RestoreSecurityDialog(const DialogContext& context)
        : ScreenDialog("restore_security.html", context) {}
    bool showBackButton = false;
    bool restorePrompts = true;  // the check box

    void onDocumentComplete() override;
    void notify(const std::string& name, const std::vector<std::string>& values) override;
};

class PluginDisabledDialog : public ScreenDialog {
  public:
    explicit PluginDisabledDialog(const DialogContext& context)
        : ScreenDialog("plugin_disabled.html", context) {}
};

// "%d" of a boolean page argument.
inline const char* flagArgument(bool value) { return value ? "1" : "0"; }

}  // namespace ui
