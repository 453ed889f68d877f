#pragma once

#include <windows.h>

#include <string>

// Values under the maker's key. Registry failures never escape: each helper logs and answers.

// The string value `name` of the maker's key; true only when it exists and is not empty.
bool GetQuillworksValue(const char* name, std::string& text);
// Writes `value` as the string `name` of the maker's key (created when missing); an empty value
// deletes it. Failures are logged.
void SetQuillworksKey(const std::string& value, const char* name);
// Appends `text` to "InstallStatus"; an empty text deletes the value, and a stored text of 128
// characters or more is replaced instead of extended. Always true.
bool AppendInstallStatus(const std::string& text);

// Deletes "MSIStatusError" and "MSIStatusExtendedError". 0 also when the maker's key is missing;
// otherwise the first registry error.
LONG ClearMSIStatus();
// Reads the two status numbers the runtime package left. 0 or the first registry error.
LONG GetMSIStatus(DWORD& error, DWORD& extendedError);
// "FROMVERSIONFULL" of the runtime MSI key into `buffer` (`size` bytes in, bytes read out).
bool QueryCurMSIValue(char* buffer, DWORD* size);

// Creates the maker's subkey "SilentInstall": 0, or 1603 when it cannot be created.
int SetSilentInstallFlag();
// Deletes that subkey when it exists; a registry error code or 0.
LONG ClearSilentInstallFlag();

// "RegDeployStatus" of the metrics key into `status` ("YY" when the value is absent); false when the
// key does not open.
bool GetRegDeployStatus(std::string& status);
