#pragma once

// How the installer reads the partner library's offer result, and where the accepted partner's address
// comes from.

#include <cstdint>
#include <string>

namespace partner {

// The longest partner address the library is given.
constexpr std::size_t kMaxPartnerAddress = 259;

// The user left the installation in the offer screen: the run ends with -2.
constexpr bool offerEndsRun(std::int32_t offer) noexcept { return offer == -2; }
// The library is called a second time after a successful installation (0 means no partner).
constexpr bool offerNeedsDeploy(std::int32_t offer) noexcept { return offer != 0 && offer != -2; }
// The MSI command-line key whose value is the accepted partner's address: "MSDIR=" for 8 and 9,
// "SPWEB=" for every other result.
const char* partnerAddressKey(std::int32_t offer) noexcept;
// The partner the final screen names: "SP" and the result when it is above 0, otherwise empty.
std::string partnerId(std::int32_t offer);

// The partner address in an MSI command line: the command line is split at blanks (runs of blanks count
// as one), the first piece that holds `key` anywhere (case-sensitive) gives the rest of the piece after
// the key. Empty when no piece holds the key. The whole command line is searched; an address longer than
// kMaxPartnerAddress is not cut but taken as absent, with an ERROR record. Never throws.
std::string ExtractPartnerAddress(const std::string& msiCommandLine, const std::string& key) noexcept;

}  // namespace partner
