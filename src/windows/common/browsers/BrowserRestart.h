#pragma once

// Closing and restarting the browsers after an installation whose package asked for it through the
// restart flags "IERESTART" and "FIREFOXRESTART" (REG_SZ values of HKLM\SOFTWARE\Quillworks), and
// opening the verification page in Chrome. Every operation runs on the caller's thread and never throws.

#include <windows.h>

#include <cstdint>
#include <string>

// Whether the value exists under the HKEY_LOCAL_MACHINE key as REG_SZ, read into `buffer` (when given)
// of `*size` bytes, which is zeroed first and filled with at most *size - 1 bytes so that the text is
// always terminated; `*size` is then the bytes read. A 64-bit process tries the 64-bit view first, then
// the 32-bit one; a 32-bit process reads the 32-bit view. Failures are logged at ERROR.
bool GetRegValueOfStringType(const char* valueName, char* buffer, const char* keyPath, DWORD* size);

// Deletes a restart flag; failures are ignored.
void DeleteRestartFlag(const char* valueName);

// Deletes each flag that is present; in a 32-bit process closes the flagged browsers of this session
// (WM_CLOSE to their windows, termination after 5 s), then starts Firefox and Internet Explorer again
// as the desktop user on the verification page. True when a browser was closed.
bool BrowserRestart();

// Starts Chrome (its App Paths "path" + "\chrome.exe") as the desktop user with "-new-window" and the
// quoted verification page. True when it was started.
bool LaunchChrome();
// Starts Firefox of GetFirefoxInstallDir as the desktop user with "-new-window" and the page.
void LaunchFirefox();
// Starts Internet Explorer of its App Paths entry as the desktop user with the page.
void LaunchIE();
// Whether that App Paths entry names a program (what LaunchIE starts), without a record.
bool IsIERegistered();

// CloseProcess for every process of this session whose executable name matches (case ignored).
void CloseProcessesByName(const char* executableName);

// Posts WM_CLOSE to every top-level window of the process and waits up to 5 s; then terminates it and
// waits up to 5 s more. 0 when the process cannot be opened, belongs to another session or does not
// end; 1 when it ended after the close request; 2 when it was terminated.
int CloseProcess(DWORD processId);

// The Firefox installation folder ("Install Directory" of the current version's "Main" key) into a
// buffer of at least 2048 bytes; false with the buffer empty when it is not found.
bool GetFirefoxInstallDir(char* buffer);
