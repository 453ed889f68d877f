#pragma once

// The screens with the classic connection-error dialog in place of its stand-in; every other screen
// goes to the screens it wraps.

#include "Services.h"

namespace online {

class ClassicDialogScreens : public Screens {
  public:
    // `inner` must outlive this object; `messages` gives the language when none has been chosen yet.
    ClassicDialogScreens(Screens& inner, Messages& messages) : inner_(inner), messages_(messages) {}

    // Shows CErrorHelpDialog with the string in the run's language; true for Retry. A dialog that
    // cannot be shown counts as Cancel.
    bool errorHelpDialog(int messageId) override;
    void testErrorHelpDialog() override;

    DialogResult welcome(bool& changeFolder) override { return inner_.welcome(changeFolder); }
    DialogResult changeFolder(std::string& folder) override { return inner_.changeFolder(folder); }
    void showProgress(const std::vector<std::string>& bannerUrls) override {
        inner_.showProgress(bannerUrls);
    }
    void hideProgress() override { inner_.hideProgress(); }
    void errorDialog(ExitCode errorCode) override { inner_.errorDialog(errorCode); }
    void testFinalDialog(bool showVerify) override { inner_.testFinalDialog(showVerify); }
    void testSetupErrorDialog() override { inner_.testSetupErrorDialog(); }
    void testProgressDialog() override { inner_.testProgressDialog(); }
    void testWelcomeDialog() override { inner_.testWelcomeDialog(); }
    void testChangeDialog(const std::string& folder) override { inner_.testChangeDialog(folder); }

  private:
    std::uint16_t languageId();

    Screens& inner_;
    Messages& messages_;
};

}  // namespace online
