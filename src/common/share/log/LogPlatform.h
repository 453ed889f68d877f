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
enum class AppendResult {
    Written,  // the record is in the file
    Busy,     // the file could not be opened now (another writer holds it); worth a retry
    Refused,  // the name is a link, or not a plain file with one name: never written through
};

// One attempt: open `path` for appending while denying other writers, without following a link at
// the name, check on the opened file that it is a plain file with exactly one name in the folder the
// first attempt for `path` found (a folder re-pointed since is refused, not followed), write `record`
// in one call (line feeds stored as CR LF), close.
AppendResult appendRecord(const std::string& path, const std::string& record);
// Creates `path` as a new, empty file; false when the name is taken (a link at it included) or the
// file cannot be made.
bool createNewFile(const std::string& path);
void sleepOneMillisecond();

}  // namespace logplatform
