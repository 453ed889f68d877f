/*
 * Finds a two-character country code, from the caller's store if it has one and otherwise from a
 * response header of the lookup address. The short form of the function only supplies the domain
 * test. The store is read in a first guarded step and the network asked in a second, so a failing
 * store ends the lookup without a request.
 */
#include "Country.h"

#include "HttpConnection.h"
#include "NetUtils.h"
#include "errors/MrxError.h"
#include "log/Logger.h"

bool GetCountry(const std::string& lookupAddress, const CountryStore& store, std::string& countryCode) {
    return GetCountry(lookupAddress, store, countryCode,
                      [](const std::string& url) { return NetUtils::isAllowedDomain(url); });
}

bool GetCountry(const std::string& lookupAddress, const CountryStore& store, std::string& countryCode,
                const std::function<bool(const std::string& url)>& isAllowedDomain) {
    countryCode = "YY";
    try {
        // An empty test function refuses the address. The test comes before the store, so a
        // refused address gets no stored code either.
        if (lookupAddress.empty() || !isAllowedDomain || !isAllowedDomain(lookupAddress)) return false;
        if (store.load) {
            if (const std::optional<std::string> stored = store.load()) {
                countryCode = *stored;
                return true;
            }
        }
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
        return false;
    } catch (...) {
        logUnknownException(MRX_HERE);
        return false;
    }
    try {
        HttpConnection request(lookupAddress);
        request.setMethod(2).setUserAgent("qucheck").setAllowPlainHttp(true);
        const HttpConnection::Response response = HttpConnection::connect(request, true);
        const std::string value = response.getHeaderValue("COUNTRY", "");
        // Only the length is checked; a missing header arrives as "" and is rejected here too.
        if (value.size() != 2) MRX_THROW(std::runtime_error, "Invalid country value : '" << value << "'");
        // If saving throws, the code just received is dropped and the result is "YY" and false.
        if (store.save) store.save(value);
        countryCode = value;
        LOG_INFO("Save Country Code " << value << " after GetCountry()");
        return true;
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    // Needed when something throws after the code was assigned above.
    countryCode = "YY";
    return false;
}
