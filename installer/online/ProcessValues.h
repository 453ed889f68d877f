#pragma once

#include <string>

namespace online {

// Values the run sequence writes and other subsystems (registry state, pings, partner offers) read,
// all on the main thread.
struct ProcessValues {
    std::string installMethod = "qchrome";  // at most 19 characters
    std::string postStatusAddress;          // at most 255 characters
    std::string countryLookupAddress;       // at most 255 characters
    std::string countryCode;                // at most 2 characters
    bool pingsEnabled = false;
    int offerResult = 0;
    std::string partnerPreference;
};

ProcessValues& processValues();

}  // namespace online
