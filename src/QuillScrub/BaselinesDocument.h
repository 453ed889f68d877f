#pragma once

// The security-baseline document as the maker's web site serves it, and its reading into
// SecurityBaselines. Windows only: the document travels over WinINet and is parsed by MSXML.

#include <string>

#include "SecurityBaselines.h"

namespace qscrub {

// The document's address: the build setting, or in builds with tests the environment variable
// "QUILL_TEST_BASELINE_URL" when it is set (the test site listens on a port chosen when it starts).
std::string baselinesAddress();

// The document's text: an HTTPS GET of `address` with the user agent "QuillScrub", the whole body read
// (at most the connection's in-memory limit). Throws the HttpConnection exceptions.
std::string downloadBaselinesFile(const std::string& address);

// The families of the document's "/qvmVersions/family" elements, in document order. COM is initialised
// for the calling thread for the duration. Throws MrxError<std::runtime_error> for a text that does not
// parse.
std::vector<BaselineFamilyNode> readBaselineFamilies(const std::string& document);

// Downloads and checks the document: SecurityBaselines(readBaselineFamilies(downloadBaselinesFile)).
SecurityBaselines loadSecurityBaselines(const std::string& address);

}  // namespace qscrub
