#pragma once

// Stand-ins for the subsystems that are not built yet, one class per interface. Each logs what it
// was asked, as "Stand-in <operation>(<arguments>)", and gives the neutral answer that lets a run go
// on unchanged; none of them approves a check. Each class is deleted when its real subsystem lands.

#include "Services.h"

namespace online::standin {

// The welcome, folder, progress, error and help screens and the test screens.
class Screens : public online::Screens {
  public:
    bool errorHelpDialog(int messageId) override;
    DialogResult welcome(bool& changeFolder) override;
    DialogResult changeFolder(std::string& folder) override;
    void showProgress(const std::vector<std::string>& bannerUrls) override;
    void hideProgress() override;
    void errorDialog(int errorCode) override;
    void testFinalDialog(bool showVerify) override;
    void testSetupErrorDialog() override;
    void testProgressDialog() override;
    void testWelcomeDialog() override;
    void testChangeDialog(const std::string& folder) override;
    void testErrorHelpDialog() override;
};

// The completion screens, until the HTML screens are wired into the product.
class CompletionScreens {
  public:
    void finishUiInstallationWithSecurityPrompts(const InstalledRuntime& runtime, bool showVerify,
                                                 bool showSecurityNote, const std::string& installMethod);
};

}  // namespace online::standin
