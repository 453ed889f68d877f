#include "PartnerAdapter.h"

#include "partner/PartnerOffer.h"
#include "log/Logger.h"

namespace online {

PartnerAdapter::PartnerAdapter(std::function<bool(const std::string& path)> isHeld)
    : isHeld_(std::move(isHeld)), loader_([this] { return partnerPreference_; }) {}

bool PartnerAdapter::init(const std::string& libraryPath) {
    if (!isHeld_ || !isHeld_(libraryPath)) {
        LOG_ERROR("Partner library is not held: " << libraryPath);
        LOG_ERROR("Failed to load:" << libraryPath);
        return false;
    }
    return loader_.init(libraryPath);
}

int PartnerAdapter::getOffer(const std::string& partnerPreference) {
    partnerPreference_ = partnerPreference;
    const int offer = loader_.getOffer();
    if (!partner::offerNeedsDeploy(offer)) loader_.release();
    return offer;
}

int PartnerAdapter::deploy(const std::string& partnerAddress, int offerResult) {
    const int result = loader_.deploy(partnerAddress, offerResult);
    loader_.release();
    return result;
}

}  // namespace online
