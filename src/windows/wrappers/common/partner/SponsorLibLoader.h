#pragma once

// The partner-offer library "quill_sp.dll": loaded by its full path, asked once for the offer
// (GetSponsorOffer, which shows the partner's screen and blocks until the user answers) and once told to
// deploy the accepted partner (DeploySponsor). Both are stdcall functions taking narrow texts. The caller
// keeps the file held against replacement from its checks until the library is loaded. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Dll;

namespace partner {

class SponsorLibLoader {
  public:
    using OfferEntry = std::int32_t(__stdcall*)(const char* partnerPreference);
    using DeployEntry = std::int32_t(__stdcall*)(std::int32_t offerResult, const char* partnerAddress);

    // `partnerPreference` gives the preference text getOffer passes on when it is called.
    explicit SponsorLibLoader(std::function<std::string()> partnerPreference);
    // Frees the library.
    ~SponsorLibLoader();
    SponsorLibLoader(const SponsorLibLoader&) = delete;
    SponsorLibLoader& operator=(const SponsorLibLoader&) = delete;

    // Loads the library at `path` (a full path in the ANSI code page) in place of any loaded before and
    // looks up both entries. True when both are ready; otherwise the failure is logged, followed by the
    // ERROR "Failed to load:<path>", and nothing stays loaded. Never throws.
    bool init(const std::string& path) noexcept;
    // The library's offer result for the partner preference; -1 with an ERROR record without the entry.
    std::int32_t getOffer() noexcept;
    // The library's answer to deploying `partnerAddress` for `offerResult`; 0 with an ERROR record
    // without the entry.
    std::int32_t deploy(const std::string& partnerAddress, std::int32_t offerResult) noexcept;

    bool isReady() const noexcept { return offer_ && deploy_; }
    // Frees the library (as destroying the loader does); the entries are gone with it.
    void release() noexcept;

  private:
    std::function<std::string()> partnerPreference_;
    std::unique_ptr<Dll> library_;
    OfferEntry offer_ = nullptr;
    DeployEntry deploy_ = nullptr;
};

}  // namespace partner
