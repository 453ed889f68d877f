/*
 * Runs GetCountry against local test sites and checks the resulting code, what is saved, what is
 * logged and which request arrived. Each site publishes its addresses in a .json file and its
 * requests in a .jsonl file, in a folder named by an environment variable, so the sites must be up
 * before the tests start. A case that uses a site puts a unique marker into the query and later
 * looks for it in the request log. The country store is replaced by two lambdas that note whether
 * it was read and what was written.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "xml/Country.h"
#include "net/HttpConnection.h"
#include "TestSupport.h"

namespace {

// With the folder /srv/site and the name de.json the result is Z:\srv\site\de.json; Wine normally
// maps drive Z: to the root of the host's file system. An unset variable counts as an empty
// folder, since a string must not be built from null.
std::string siteFile(const std::string& name) {
    const char* folder = std::getenv("QUILL_COUNTRY_SITE");
    std::string path = std::string("Z:") + (folder ? folder : "") + "/" + name;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// The value of `"key": "value"` in the site's address file.
std::string address(const std::string& site, const std::string& key) {
    const std::string text = testsupport::readTextFile(siteFile(site + ".json"));
    // The quotes are part of the search text, so the key http cannot match the entry for https.
    const std::string start = "\"" + key + "\": \"";
    const std::size_t from = text.find(start);
    // An unknown key gives an empty address, which the table test asserts against before it sends
    // anything.
    if (from == std::string::npos) return std::string();
    const std::size_t begin = from + start.size();
    return text.substr(begin, text.find('"', begin) - begin);
}

// The request-log lines of a site that contain `marker`.
std::vector<std::string> requestsWith(const std::string& site, const std::string& marker) {
    std::istringstream log(testsupport::readTextFile(siteFile(site + ".jsonl")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        if (line.find(marker) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

// The site writes a request's record just after answering it: wait (bounded) until `count` records
// with the marker are there.
std::vector<std::string> awaitRequests(const std::string& site, const std::string& marker,
                                       std::size_t count) {
    std::vector<std::string> lines = requestsWith(site, marker);
    // At most 500 waits of 10 ms, about 5 seconds. After a timeout the lines found so far are
    // returned, so the caller has to check the count.
    for (int i = 0; i < 500 && lines.size() < count; ++i) {
        Sleep(10);
        lines = requestsWith(site, marker);
    }
    return lines;
}

// Whether the site saw a request with `marker`: a request of our own made afterwards must show up
// first, so that an absent record is not one still being written.
bool siteWasAsked(const std::string& site, const std::string& marker) {
    const std::string sentinel = "s" + marker.substr(1);  // "m=..." becomes "s=...": never matches the marker
    HttpConnection probe(address(site, "https") + "/probe?" + sentinel);
    probe.setMethod(2);
    HttpConnection::connect(probe, true);
    EXPECT_EQ(awaitRequests(site, sentinel, 1).size(), 1u);
    return !requestsWith(site, marker).empty();
}

struct CountryCase {
    const char* label;
    const char* site;    // "de", "usa", or null for an address of no site
    const char* scheme;  // "https" or "http"
    // Appended to the site's address, or the complete address when site is null.
    const char* path;
    // The code already in the store; without one, GetCountry has to ask the site.
    std::optional<std::string> stored;
    // Makes save throw, which turns a successful lookup into a failed call.
    bool saveFails;
    bool expected;
    std::string code;
    bool asksSite;
    const char* logged;  // a logged error's tail, or null
};

class GetCountryTest : public ::testing::TestWithParam<CountryCase> {};

TEST_P(GetCountryTest, CodeResultAndRequest) {
    const CountryCase& c = GetParam();
    // The process id and tick count tell this run from earlier ones whose records may still be in
    // the log.
    const std::string marker = std::string("m=") + c.label + "-" + std::to_string(GetCurrentProcessId()) +
                               "-" + std::to_string(GetTickCount());
    // Requests carry "<marker>-" so that one marker is never the start of another.
    std::string url;
    if (c.site) {
        url = address(c.site, c.scheme);
        ASSERT_FALSE(url.empty()) << "the country sites are not running";
        url += std::string(c.path) + "?" + marker + "-";
    } else {
        url = c.path;
    }
    bool loaded = false;
    std::optional<std::string> saved;
    CountryStore store;
    store.load = [&] {
        loaded = true;
        return c.stored;
    };
    store.save = [&](const std::string& code) {
        // Thrown before the assignment, so saved stays empty in this case.
        if (c.saveFails) throw std::runtime_error("registry refused");
        saved = code;
    };
    testsupport::LogWatch log;
    // No row expects XX, so the comparison below also proves that GetCountry sets the code when it
    // fails.
    std::string code = "XX";
    EXPECT_EQ(GetCountry(url, store, code), c.expected);
    EXPECT_EQ(code, c.code);
    // A save and its log line are due only if the code came from the site and the call succeeded.
    // In the row "stored" the call gives CH but nothing is written back; in "store_fails" the site
    // is asked, yet the call fails, so neither is expected.
    const bool lookedUp = c.site && !c.stored;
    EXPECT_EQ(saved.has_value(), c.expected && lookedUp);
    if (saved) {
        EXPECT_EQ(*saved, c.code);
    }
    EXPECT_EQ(log.contains("INFO", "Save Country Code " + c.code + " after GetCountry()"),
              c.expected && lookedUp);
    if (c.site) {
        if (!c.asksSite) {
            EXPECT_FALSE(siteWasAsked(c.site, marker + "-"));
        } else {
            const auto requests = awaitRequests(c.site, marker + "-", 1);
            // More than one record would mean that the lookup was sent twice. The searches below
            // rely on the log's format, with one space after the colon.
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_NE(requests[0].find("\"method\": \"HEAD\""), std::string::npos) << requests[0];
            EXPECT_NE(requests[0].find("\"user_agent\": \"qucheck\""), std::string::npos) << requests[0];
        }
    }
    if (c.logged) {
        bool found = false;
        for (const std::string& message : log.messages("ERROR"))
            found = found || message.find(c.logged) != std::string::npos;
        EXPECT_TRUE(found) << c.logged;
    }
    EXPECT_EQ(loaded, c.site != nullptr) << "the store is consulted only for an allowed address";
}

// The host in foreign_domain ends in "localhost" without a dot before it, so a check of the bare
// ending would accept it. In ftp_scheme the host is the allowed one and the scheme alone is the
// reason to refuse.
INSTANTIATE_TEST_SUITE_P(
    Table, GetCountryTest,
    ::testing::Values(
        CountryCase{"looked_up", "de", "https", "/country", std::nullopt, false, true, "DE", true, nullptr},
        CountryCase{"plain_http", "de", "http", "/country", std::nullopt, false, true, "DE", true, nullptr},
        CountryCase{"stored", "de", "https", "/country", std::string("CH"), false, true, "CH", false,
                    nullptr},
        CountryCase{"three_letters", "usa", "https", "/country", std::nullopt, false, false, "YY", true,
                    "(): Invalid country value : 'USA''"},
        CountryCase{"not_found", "de", "https", "/no-country", std::nullopt, false, false, "YY", true,
                    "Http error, status: 404"},
        CountryCase{"store_fails", "de", "https", "/country", std::nullopt, true, false, "YY", true,
                    "registry refused"},
        CountryCase{"empty_address", nullptr, "", "", std::nullopt, false, false, "YY", false, nullptr},
        CountryCase{"foreign_domain", nullptr, "", "https://notlocalhost/country", std::nullopt, false, false,
                    "YY", false, nullptr},
        CountryCase{"ftp_scheme", nullptr, "", "ftp://localhost/country", std::nullopt, false, false, "YY",
                    false, nullptr}),
    [](const ::testing::TestParamInfo<CountryCase>& info) { return std::string(info.param.label); });

}  // namespace
