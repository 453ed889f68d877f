#pragma once

// The cross-process installation flag file.

#include "online/Services.h"

namespace online {

class InstallFlagFile : public InstallFlag {
  public:
    bool isBusy() override;
    bool acquire() override;
    void release() override;
};

}  // namespace online
