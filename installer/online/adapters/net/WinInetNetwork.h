#pragma once

// Reachability of the configuration document's address over WinINet.

#include "online/Services.h"

namespace online {

class WinInetNetwork : public Network {
  public:
    Reachability isResourceReachable(const std::string& url) override;
    void askForProxyLogins() override;
};

}  // namespace online
