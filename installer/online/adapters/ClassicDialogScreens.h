#pragma once

// The screens with the classic connection-error dialog in place of its stand-in; everything else goes
// to the screens it wraps.

#include "Services.h"

namespace online {

class ClassicDialogScreens : public Screens {
  public:
    // `inner` must outlive this object.
    explicit ClassicDialogScreens(Screens& inner) : inner_(inner) {}

    // Shows CErrorHelpDialog with the string; true for Retry. A dialog that cannot be shown counts as
    // Cancel.
    bool errorHelpDialog(int messageId) override;
    void testErrorHelpDialog() override;

    UiLocale preferredLocale() override { return inner_.preferredLocale(); }
    UiLocale localeFromLanguageId(std::uint16_t languageId) override {
        return inner_.localeFromLanguageId(languageId);
    }
    std::string loadString(int id, const UiLocale& locale) override { return inner_.loadString(id, locale); }
    void messageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                    bool taskModal) override {
        inner_.messageBox(text, caption, icon, taskModal);
    }
    int welcome(bool& changeFolder) override { return inner_.welcome(changeFolder); }
    int changeFolder(std::string& folder) override { return inner_.changeFolder(folder); }
    void showProgress(const std::vector<std::string>& bannerUrls) override {
        inner_.showProgress(bannerUrls);
    }
    void hideProgress() override { inner_.hideProgress(); }
    void errorDialog(int errorCode) override { inner_.errorDialog(errorCode); }
    void testFinalDialog(bool showVerify) override { inner_.testFinalDialog(showVerify); }
    void testSetupErrorDialog() override { inner_.testSetupErrorDialog(); }
    void testProgressDialog() override { inner_.testProgressDialog(); }
    void testWelcomeDialog() override { inner_.testWelcomeDialog(); }
    void testChangeDialog(const std::string& folder) override { inner_.testChangeDialog(folder); }

  private:
    std::uint16_t languageId();

    Screens& inner_;
};

}  // namespace online
