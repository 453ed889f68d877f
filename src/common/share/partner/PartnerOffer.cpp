#include "PartnerOffer.h"

#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace partner {

const char* partnerAddressKey(std::int32_t offer) noexcept {
    return offer == 8 || offer == 9 ? "MSDIR=" : "SPWEB=";
}

// 8 gives "SP8"; 0 and negative results such as -2 give an empty text.
std::string partnerId(std::int32_t offer) { return offer > 0 ? "SP" + std::to_string(offer) : std::string(); }

std::string ExtractPartnerAddress(const std::string& msiCommandLine, const std::string& key) noexcept {
    return loggedOr(MRX_SITE, std::string(), [&] {
        if (key.empty()) return std::string();
        std::size_t begin = 0;
        while (begin < msiCommandLine.size()) {
            if (msiCommandLine[begin] == ' ') {
                ++begin;
                continue;
            }
            std::size_t end = msiCommandLine.find(' ', begin);
            if (end == std::string::npos) end = msiCommandLine.size();
            const std::string piece = msiCommandLine.substr(begin, end - begin);
            const std::size_t at = piece.find(key);
            if (at != std::string::npos) {
                std::string address = piece.substr(at + key.size());
                if (address.size() > kMaxPartnerAddress) {
                    LOG_ERROR("Partner address after " << key << " has " << address.size()
                                                       << " characters, more than " << kMaxPartnerAddress
                                                       << "; taken as absent");
                    return std::string();
                }
                return address;
            }
            begin = end;
        }
        return std::string();
    });
}

}  // namespace partner
