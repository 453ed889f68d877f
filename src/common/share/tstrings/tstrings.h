#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Text helpers for the installer's narrow strings and for the UTF-16 met at every Windows boundary.
//
// UTF-16 text is a std::wstring holding UTF-16 code units in both builds: on Windows wchar_t is the
// platform's 16-bit unit; in the host build (32-bit wchar_t) each element still holds one 16-bit code
// unit and characters beyond U+FFFF are surrogate pairs, so lengths and contents agree across builds.
// Narrow text is UTF-8 where it came from UTF-16, or in the system ANSI code page where a function
// says so. Empty input converts to empty output everywhere.
namespace tstrings {

// printf-style formatting; the buffer grows in steps of 256 characters until the result fits.
// A null format throws MrxError<std::invalid_argument> "Destination buffer can't be NULL".
std::string format(const char* format, ...)
#if defined(_WIN32) && defined(__GNUC__) && !defined(__clang__)
    // The C99 formatter of the mingw runtime (%zu, %lld), not the system's.
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Strict UTF-16 to UTF-8. Lone surrogates become U+FFFD, as the system converter does; a failure of
// the converter throws MrxError<std::runtime_error> "Unexpected reply from WideCharToMultiByte()".
std::string toUtf8(const std::wstring& utf16);

// Strict UTF-8 to UTF-16: malformed, overlong or surrogate-coding input throws
// MrxError<std::runtime_error> "Unexpected reply from MultiByteToWideChar()".
std::wstring toUtf16(const std::string& utf8);

// UTF-16 to the system ANSI code page; unmappable characters get the system's replacement. Never
// throws. In the host build, which has no ANSI code page, the result is UTF-8 with U+FFFD for lone
// surrogates.
std::string toAnsi(const std::wstring& utf16) noexcept;

// toUtf16 then toAnsi; throws as toUtf16 does.
std::string utf8ToAnsi(const std::string& utf8);

// Equality; with ignoreCase only the ASCII letters A to Z are folded, every other byte compares as is.
bool equals(const std::string& left, const std::string& right, bool ignoreCase = false);

// Whether `text` ends with `tail`, folding case as equals does.
bool endsWith(const std::string& text, const std::string& tail, bool ignoreCase = false);

// ASCII A to Z lower-cased byte by byte; other bytes (UTF-8 sequences included) unchanged.
std::string toLower(const std::string& text);

// The pieces between occurrences of `separator`, empty ones and the last one included: "a,,b" gives
// "a", "", "b"; "" gives one empty piece. An empty separator gives the whole text as the one piece.
std::vector<std::string> split(const std::string& text, const std::string& separator);

// Every occurrence of `from` replaced by `to`, left to right and non-overlapping; the search goes on
// after the inserted text. An empty `from` leaves the text unchanged.
std::string replaceAll(const std::string& text, const std::string& from, const std::string& to);

// The substring from the first to the last character not in `characters`; "" when all are in it.
std::string trim(const std::string& text, const std::string& characters = " \t\r\n");

// Decimal text, as a stream writes it.
std::string toString(std::int32_t value);
std::string toString(std::uint32_t value);

}  // namespace tstrings
