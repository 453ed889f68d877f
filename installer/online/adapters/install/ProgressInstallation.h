#pragma once

// The Windows Installer run of the runtime package with its progress controller, behind the run
// sequence's Installation interface.

#include <functional>
#include <memory>
#include <string>

#include "progress/ProgressController.h"
#include "progress/ProgressSink.h"
#include "online/Services.h"

namespace online {

class ProgressInstallation : public Installation {
  public:
    // `sink` shows the bar and must outlive this object; `msiLogPath` answers the "/l" log path (empty
    // for none) once the options are loaded; null for none.
    ProgressInstallation(ProgressSink& sink, std::function<std::string()> msiLogPath);
    ~ProgressInstallation() override;

    // Creates the controller and with it the mailbox; interactive runs also start its worker. A
    // controller that cannot be had is logged and the installation goes on without progress.
    void startProgress(bool interactive) override;
    // The runtime package through the Windows Installer, with the installer's own message callback.
    msi::MsiStatus executeInstallation(const std::string& packagePath,
                                       const std::string& commandLine) override;
    // Stops and destroys the controller; the mailbox is left empty. Nothing without a controller.
    void stopProgress() override;

  private:
    ProgressSink& sink_;
    std::function<std::string()> msiLogPath_;
    std::unique_ptr<ProgressController> controller_;
};

}  // namespace online
