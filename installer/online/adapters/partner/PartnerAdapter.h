#pragma once

// The partner library as the run sequence reaches it (Services.h).

#include <functional>

#include "online/Services.h"
#include "partner/SponsorLibLoader.h"

namespace online {

class PartnerAdapter : public Partner {
  public:
    // `isHeld` tells whether the checks still hold a file against replacement; the library is loaded
    // only then, so that the bytes loaded are the bytes checked.
    explicit PartnerAdapter(std::function<bool(const std::string& path)> isHeld);

    // SponsorLibLoader::init, refused with the ERROR "Partner library is not held: <path>" and
    // "Failed to load:<path>" when the file is not held.
    bool init(const std::string& libraryPath) override;
    // The library is freed as soon as it has no call left to answer (an offer that needs no deployment,
    // or the deployment), so that the work folder holding it can be removed at the end of the run.
    int getOffer(const std::string& partnerPreference) override;
    int deploy(const std::string& partnerAddress, int offerResult) override;

  private:
    std::function<bool(const std::string& path)> isHeld_;
    // The preference of the offer being asked for: the loader reads it while it asks.
    std::string partnerPreference_;
    partner::SponsorLibLoader loader_;
};

}  // namespace online
