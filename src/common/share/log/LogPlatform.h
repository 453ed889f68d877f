#pragma once

#include <string>

// What the logger needs from the operating system. One implementation per build: the Windows one
// (local time, GetTempPathA, an exclusive text-mode append) and a POSIX one for the host build.
namespace logplatform {

struct LocalTime {
    unsigned year, month, day, hour, minute, second, millisecond;
};

LocalTime now();
unsigned processId();
unsigned threadId();
// Base name of the running executable; throws when the path cannot be had.
std::string executableBaseName();
// The per-user temporary directory without trailing separators, "" when unknown.
std::string temporaryDirectory();
// One attempt: open `path` for appending while denying other writers, write `record` in one call
// (line feeds stored as CR LF), close. False when the file could not be opened.
bool appendRecord(const std::string& path, const std::string& record);
void sleepOneMillisecond();

}  // namespace logplatform
