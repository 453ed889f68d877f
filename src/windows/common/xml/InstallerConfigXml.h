#pragma once

#include <string>

// The installer configuration document, parsed for one user-interface language: the "information"
// element of version "1.0" for the locale's tag, else for "en". Copied by value.
class InstallerConfigXml {
  public:
    // Parses `document` for the configuration-document tag of the locale ("de", "zh_TW", ...).
    // Initialises COM for the thread while it parses. Throws MrxError<std::runtime_error> for a
    // malformed document, "info element not found: <tag>, en" and a missing "msi-url". An invalid
    // "sponsor-info" is logged and leaves sponsorInfo() empty.
    InstallerConfigXml(const std::string& document, const std::string& localeTag);

    const std::string& msiUrl() const noexcept { return msiUrl_; }
    const std::string& onlineOptions() const noexcept { return onlineOptions_; }
    const std::string& offlineOptions() const noexcept { return offlineOptions_; }
    const std::string& postStatus() const noexcept { return postStatus_; }
    const std::string& countryLookup() const noexcept { return countryLookup_; }
    const std::string& sponsorPreference() const noexcept { return sponsorPreference_; }
    // Empty or a SHA-256 text.
    const std::string& sponsorInfo() const noexcept { return sponsorInfo_; }
    bool ignoreNbi() const noexcept { return ignoreNbi_; }

  private:
    std::string msiUrl_;
    std::string onlineOptions_;
    std::string offlineOptions_;
    std::string postStatus_;
    std::string countryLookup_;
    std::string sponsorPreference_;
    std::string sponsorInfo_;
    bool ignoreNbi_ = false;
};
