#include "SponsorLibLoader.h"

#include <windows.h>

#include "sysinfo/Dll.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace partner {

namespace {

std::wstring fromAnsi(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The first call only measures. As the size is passed explicitly, no terminator is counted,
    // and the second call fills exactly that many characters. A failed conversion gives an empty
    // text.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    }
    return wide;
}

}  // namespace

SponsorLibLoader::SponsorLibLoader(std::function<std::string()> partnerPreference)
    : partnerPreference_(std::move(partnerPreference)) {}

// Defined here because the header only declares Dll, and unique_ptr needs the complete type to
// delete it.
SponsorLibLoader::~SponsorLibLoader() = default;

bool SponsorLibLoader::init(const std::string& path) noexcept {
    offer_ = nullptr;
    deploy_ = nullptr;
    const bool loaded = runLogged(MRX_SITE, [&] {
        library_.reset();
        library_.reset(new Dll(Dll::fromFullPath(fromAnsi(path))));
        auto offer = reinterpret_cast<OfferEntry>(library_->getFunction("GetSponsorOffer", true));
        auto deploy = reinterpret_cast<DeployEntry>(library_->getFunction("DeploySponsor", true));
        offer_ = offer;
        deploy_ = deploy;
        LOG_INFO("Successfully loaded: " << path);
    });
    if (loaded) return true;
    release();
    LOG_ERROR("Failed to load:" << path);
    return false;
}

void SponsorLibLoader::release() noexcept {
    offer_ = nullptr;
    deploy_ = nullptr;
    library_.reset();
}

std::int32_t SponsorLibLoader::getOffer() noexcept {
    if (!offer_) {
        LOG_ERROR("Failed to call GetSponsorOffer");
        return -1;
    }
    std::string preference;
    runLogged(MRX_SITE, [&] {
        if (partnerPreference_) preference = partnerPreference_();
    });
    return offer_(preference.c_str());
}

std::int32_t SponsorLibLoader::deploy(const std::string& partnerAddress, std::int32_t offerResult) noexcept {
    if (!deploy_) {
        LOG_ERROR("Failed to call DeploySponsor");
        return 0;
    }
    return deploy_(offerResult, partnerAddress.c_str());
}

}  // namespace partner
