#pragma once

#include <windows.h>

#include <functional>
#include <string>

// Values of the update policy key, read by the runtime's update checker.

// Writes `text` as the string `name` (key created when missing), or deletes `name` when `text` is
// null. True when the write or deletion succeeded; false when the key does not open.
bool SetPolicyValue(const char* text, const char* name);
// Reads `name` into `buffer` of `size` bytes from the update policy key, or from `key` when one is
// handed in. The buffer is zeroed first; a string filling it without a terminating zero is refused.
bool GetPolicyValue(const char* name, void* buffer, DWORD size, HKEY key = nullptr);

// The values the ping settings come from; the run sequence owns them and hands them in.
struct PingSettingsSource {
    bool pingsEnabled = false;
    std::string installMethod;
    std::string postStatusUrl;
    char* countryCode = nullptr;          // the caller's 3-character buffer, filled in
    std::function<bool()> lookUpCountry;  // the country lookup, run when no "Country" is stored
};
// With pings on: fills the country code from "Country" or the lookup, then stores "Method" and
// "PostStatusUrl". With pings off: stores "Method" and deletes "PostStatusUrl".
void StorePingSettings(const PingSettingsSource& source);

// Removes the state of a pending update: the files it names, its values in the machine's policy
// key and "VersionXmlURL" in every user hive.
void ResetUpdatePolicy();

// Where the update checker caches the document at `url`, inside `tempDir` (with its trailing "\").
std::string cachedVersionXmlFileName(const std::string& url, const std::string& tempDir);
// Whether "TransferJobID" belongs to this system's update state (NT 6.x or 5.1).
bool hasTransferJobState(DWORD platformId, DWORD major, DWORD minor);
