#pragma once

#include <functional>
#include <optional>
#include <string>

// Where the country code is kept between runs: the "Country" value of the update policy key. The run
// sequence wires it to the registry; tests to memory.
struct CountryStore {
    std::function<std::optional<std::string>()> load;  // the stored code, or none
    std::function<void(const std::string& code)> save;
};

// The country lookup of the configuration document's "cntry-lookup" address. Sets `countryCode` to
// "YY" (unknown) first; then takes a stored code, or asks the address (HEAD, user agent "qucheck",
// plain HTTP allowed) for its two-letter "COUNTRY" header and stores what it got. An empty address or
// one outside the maker's domains is not asked. True when a code is known. Never throws; failures
// are logged and leave "YY". Main thread.
bool GetCountry(const std::string& lookupAddress, const CountryStore& store, std::string& countryCode);
// As above with the allowed-domain test given (NetUtils::isAllowedDomain in the other form).
bool GetCountry(const std::string& lookupAddress, const CountryStore& store, std::string& countryCode,
                const std::function<bool(const std::string& url)>& isAllowedDomain);
