#pragma once

// The installed runtime's deployment settings: the empty security baseline address and the
// expiration check turned off through its deployment library. The completion screens are given as a
// function: the entry point runs the completion flow over the HTML screens there.

#include <functional>

#include "online/Services.h"

namespace online {

class RuntimeCompletion : public Completion {
  public:
    using FinishScreens =
        std::function<void(const InstalledRuntime& runtime, bool showVerify, bool showSecurityNote,
                           const std::string& installMethod, int offerResult)>;
    // `architecture` is the installer's own (32 or 64); `finishScreens` shows the completion screens.
    RuntimeCompletion(int architecture, FinishScreens finishScreens)
        : architecture_(architecture), finishScreens_(std::move(finishScreens)) {}

    void disableSsv(const InstalledRuntime& runtime) override;
    // Asks the newest installed runtime of the installer's own architecture; a runtime that cannot be
    // found or loaded is logged and the installation goes on.
    void turnOffSecurityBaselineCheck() override;
    void finishUiInstallationWithSecurityPrompts(const InstalledRuntime& runtime, bool showVerify,
                                                 bool showSecurityNote, const std::string& installMethod,
                                                 int offerResult) override;

  private:
    int architecture_;
    FinishScreens finishScreens_;
};

}  // namespace online
