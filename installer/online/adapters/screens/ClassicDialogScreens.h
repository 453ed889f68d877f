#pragma once

// The screens with the classic connection-error dialog in place of its stand-in; every other screen
// goes to the screens it wraps.

#include "online/Services.h"

namespace online {

class ClassicDialogScreens : public Screens, public ScreenPreviews {
  public:
    // `inner` and `innerPreviews` must outlive this object.
    ClassicDialogScreens(Screens& inner, ScreenPreviews& innerPreviews)
        : inner_(inner), innerPreviews_(innerPreviews) {}

    // Shows CErrorHelpDialog with the string in `locale`; true for Retry. A dialog that cannot be
    // shown counts as Cancel.
    bool errorHelpDialog(int messageId, const UiLocale& locale) override;
    void testErrorHelpDialog(const UiLocale& locale) override;

    DialogResult welcome(bool& changeFolder) override { return inner_.welcome(changeFolder); }
    DialogResult changeFolder(std::string& folder) override { return inner_.changeFolder(folder); }
    std::string whyNotShown() override { return inner_.whyNotShown(); }
    void showProgress(const std::vector<std::string>& bannerUrls) override {
        inner_.showProgress(bannerUrls);
    }
    void hideProgress() override { inner_.hideProgress(); }
    void errorDialog(ExitCode errorCode) override { inner_.errorDialog(errorCode); }
    void testFinalDialog(bool showVerify) override { innerPreviews_.testFinalDialog(showVerify); }
    void testSetupErrorDialog() override { innerPreviews_.testSetupErrorDialog(); }
    void testProgressDialog() override { innerPreviews_.testProgressDialog(); }
    void testWelcomeDialog() override { innerPreviews_.testWelcomeDialog(); }
    void testChangeDialog(const std::string& folder) override { innerPreviews_.testChangeDialog(folder); }

  private:
    Screens& inner_;
    ScreenPreviews& innerPreviews_;
};

}  // namespace online
