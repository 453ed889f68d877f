#pragma once

#include <cstdint>
#include <string>

#include "msi/Msi.h"
#include "progress/OperationMailbox.h"

// The installer's own writer of the progress mailbox: the Windows Installer's action starts of the
// first three operations become {operation, started} reports. Runs on the thread that called the
// Windows Installer; never throws.
class InstallCallback : public msi::Callback {
  public:
    static constexpr std::uint32_t kActionStart = 0x08000000;  // INSTALLMESSAGE_ACTIONSTART

    // `mailboxName` is for tests.
    explicit InstallCallback(std::string mailboxName = progress::kMailboxName);

    void message(std::uint32_t kind, std::uint32_t flags, const std::string& text) override;

    // The operation an action-start text ("Action 12:34:56: CostInitialize. ...") begins, 0 for none.
    static std::int32_t operationOf(const std::string& actionStartText);

  private:
    std::string mailboxName_;
};
