#include "Country.h"

#include "net/HttpConnection.h"
#include "net/NetUtils.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

bool GetCountry(const std::string& lookupAddress, const CountryStore& store, std::string& countryCode) {
    return GetCountry(lookupAddress, store, countryCode,
                      [](const std::string& url) { return NetUtils::isAllowedDomain(url); });
}

bool GetCountry(const std::string& lookupAddress, const CountryStore& store, std::string& countryCode,
                const std::function<bool(const std::string& url)>& isAllowedDomain) {
    countryCode = "YY";
    // An answer without asking the lookup address: refused, or the stored code.
    const std::optional<bool> answered =
        loggedOr(MRX_SITE, std::optional<bool>(false), [&]() -> std::optional<bool> {
            if (lookupAddress.empty() || !isAllowedDomain || !isAllowedDomain(lookupAddress)) return false;
            if (store.load) {
                if (const std::optional<std::string> stored = store.load()) {
                    countryCode = *stored;
                    return true;
                }
            }
            return std::nullopt;
        });
    if (answered) return *answered;
    const bool found = loggedOr(MRX_SITE, false, [&] {
        HttpConnection request(lookupAddress);
        request.setMethod(2).setUserAgent("qucheck").setAllowPlainHttp(true);
        const HttpConnection::Response response = HttpConnection::connect(request, true);
        const std::string value = response.getHeaderValue("COUNTRY", "");
        if (value.size() != 2) MRX_THROW(std::runtime_error, "Invalid country value : '" << value << "'");
        if (store.save) store.save(value);
        countryCode = value;
        LOG_INFO("Save Country Code " << value << " after GetCountry()");
        return true;
    });
    if (!found) countryCode = "YY";
    return found;
}
