#pragma once

#include "pings/InstallPing.h"
#include "online/Services.h"

namespace online {

// The installed browsers the ping reports, from the browser-handling component.
class InstalledBrowsers : public pings::BrowserDetection {
  public:
    bool isInstalled(int browserId, bool view32) override;
};

// The run sequence's ping sites to the install ping: the site's values and ping settings, the
// options WEB_ANALYTICS and OEMUPDATE and the own bundle's versions.
class PingsAdapter : public Pings {
  public:
    PingsAdapter(OptionSet& options, pings::BrowserDetection& browsers)
        : options_(options), browsers_(browsers) {}
    void sendHeadRequest(const PingData& ping) override;

    // The request a ping site makes, without sending it.
    pings::HeadRequest requestFor(const PingData& ping);

  private:
    OptionSet& options_;
    pings::BrowserDetection& browsers_;
};

}  // namespace online
