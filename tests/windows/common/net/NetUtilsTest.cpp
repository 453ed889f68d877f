#include "net/NetUtils.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "address/AddressParts.h"
#include "net/Url.h"

#include "NetTestSite.h"
#include "TestSupport.h"

namespace {

using nettest::https;

TEST(NetUtilsReachability, CodesByAnswer) {
    ASSERT_TRUE(nettest::siteAvailable()) << "no site address under QUILL_NET_SITE";
    struct Case {
        // Owned strings, because these URLs are put together at run time; a const char* into such
        // a temporary would dangle once the table is built.
        std::string url;
        int code;
        std::string warning;  // "" for none; the start of the record otherwise
    };
    // Several answers share a code: 400 counts as not found like a missing file, and 500 and 403
    // both give kOtherHttpStatus, so just the warning tells those two apart. A refused connection
    // and an ftp scheme both end as kRequestFailed.
    const std::vector<Case> cases = {
        {https("/qvm/installer-config.xml"), NetUtils::kReachable, ""},
        // Plain HTTP is allowed for the probe.
        {nettest::http("/qvm/installer-config.xml"), NetUtils::kReachable, ""},
        {https("/status/407"), NetUtils::kProxyAuthRequired, "Resource is unreachable: ProxyAuthRequired"},
        {https("/qvm/no-such-file.bin"), NetUtils::kNotFound, "Resource is unreachable: NotFound"},
        {https("/status/400"), NetUtils::kNotFound, "Resource is unreachable: NotFound"},
        {"https://" + nettest::refusingAddress() + "/qvm/installer-config.xml", NetUtils::kRequestFailed,
         "Resource is unreachable: HttpConnection("},
        {"ftp://localhost/qvm/installer-config.xml", NetUtils::kRequestFailed,
         "Resource is unreachable: HttpConnection("},
        {https("/status/500"), NetUtils::kOtherHttpStatus, "Resource is unreachable: HttpError (500)"},
        {https("/status/403-export"), NetUtils::kOtherHttpStatus, "Resource is unreachable: HttpError (403)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A new watch for each row, so the count below covers this one call.
        const testsupport::LogWatch log;
        EXPECT_EQ(NetUtils::isResourceReachable(c.url), c.code);
        const std::vector<std::string> warnings = log.messages("WARNING");
        if (c.warning.empty()) {
            // The streamed text is evaluated when the expectation fails, which means the vector is
            // not empty and front() is valid.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        } else {
            // This must be an ASSERT: front() on an empty vector is undefined, so the test has to
            // stop here when no warning came.
            ASSERT_EQ(warnings.size(), 1u);
            // rfind with position 0 can match at the start alone, which makes this a prefix test;
            // the rest of a connection error is left open.
            EXPECT_EQ(warnings.front().rfind(c.warning, 0), 0u) << warnings.front();
        }
    }
}

TEST(NetUtilsConnectivity, ProbeCountsTwoHundredAndProxyAuthenticationAsOnline) {
    ASSERT_TRUE(nettest::siteAvailable()) << "no site address under QUILL_NET_SITE";
    struct Case {
        std::string url;
        bool connected;
    };
    // A missing file and status 500 count as offline although a server did answer.
    for (const Case& c :
         {Case{nettest::http("/probe"), true}, Case{nettest::http("/status/407"), true},
          Case{nettest::http("/qvm/no-such-file.bin"), false}, Case{https("/status/500"), false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(NetUtils::probeConnection(c.url), c.connected);
    }
    // Created after the loop, so records from the rows above cannot satisfy the check. The failure
    // is logged as INFO here, while isResourceReachable logs a WARNING.
    const testsupport::LogWatch log;
    EXPECT_FALSE(NetUtils::probeConnection("http://" + nettest::refusingAddress() + "/probe"));
    EXPECT_TRUE(log.containsPrefix("INFO", "not connected: HttpConnection("));
}

TEST(NetUtilsDomains, OnlyTheMakersDomainsAndTheirSubdomains) {
    const std::vector<std::string> makers = {"quillworks.example", "quill.example", "quillcdn.example"};
    struct Case {
        const char* url;
        bool allowed;
    };
    // A host matches when it equals a listed domain or ends with a dot and that domain.
    // evilquillworks.example ends with the right letters but has no dot before them, so it fails.
    // Letter case and port are ignored, and a domain in the path or query does not count.
    const Case cases[] = {
        {"https://quillworks.example/installer/config.xml", true},
        {"https://dl.quillworks.example/x", true},
        {"HTTP://Metrics.QuillWorks.EXAMPLE:8080/ping", true},
        {"http://quill.example", true},
        {"https://a.b.quillcdn.example/qvm/file.msi?x=1", true},
        {"https://evilquillworks.example/x", false},
        {"https://quillworks.example.evil.test/x", false},
        {"https://xquill.example/", false},
        {"https://evil.test/?next=quillworks.example", false},
        {"https://evil.test/quillworks.example", false},
        {"ftp://quillworks.example/x", false},
        {"file:///C:/quillworks.example", false},
        {"quillworks.example", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(NetUtils::isAllowedDomain(c.url, makers), c.allowed);
    }
}

TEST(NetUtilsDomains, TheBuildsDomainsAreTheDefault) {
    const std::vector<std::string> domains = NetUtils::allowedDomains();
    // With an empty list the loop would check nothing and the test would still pass.
    ASSERT_FALSE(domains.empty());
    for (const std::string& domain : domains) {
        SCOPED_TRACE(domain);
        EXPECT_TRUE(NetUtils::isAllowedDomain("https://" + domain + ":4443/qvm/x"));
        EXPECT_TRUE(NetUtils::isAllowedDomain("http://www." + domain + "/"));
        EXPECT_FALSE(NetUtils::isAllowedDomain("https://evil" + domain + "/"));
        EXPECT_FALSE(NetUtils::isAllowedDomain("https://" + domain + ".evil.test/"));
    }
}

TEST(NetUtilsUrls, ValidUrlsAreHttpOrHttpsWithAHost) {
    struct Case {
        const char* url;
        bool valid;
    };
    for (const Case& c :
         {Case{"https://localhost/qvm/installer-config.xml", true}, Case{"http://a.example:81/x?y", true},
          Case{"ftp://a.example/x", false}, Case{"file:///C:/x.xml", false}, Case{"not a url", false},
          Case{"https://", false}, Case{"", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(NetUtils::isValidUrl(c.url), c.valid);
    }
}

TEST(NetUtilsUrls, FileUrls) {
    // The space stays a space: separators are turned round, but nothing is percent-encoded.
    EXPECT_EQ(NetUtils::toFileUrl("C:\\Users\\me\\AppData\\Local\\Temp\\a b\\banner.png"),
              "file:///C:/Users/me/AppData/Local/Temp/a b/banner.png");
    EXPECT_EQ(NetUtils::toFileUrl("C:/mixed\\sep"), "file:///C:/mixed/sep");
    EXPECT_EQ(NetUtils::toFileUrl(""), "file:///");
}

// The platform-neutral splitter that decides where the ping token may go reads each address as the
// system's splitter does: the same host (in lower case), the same port, user information or none.
// Not for an authority with a backslash before an "@": Windows ends the authority at the backslash,
// the test world's WinINet reads on to the "@", which is why the token is never given to such an
// address (PingFieldsTest).
TEST(NetUtilsUrls, TheNeutralSplitterReadsAddressesAsTheSystemDoes) {
    for (const char* url :
         {"https://metrics.example/ping", "HTTPS://Metrics.Example:8443/P?q", "https://u:p@host.example:81/x",
          "http://host.example?a@b", "http://host.example#@x", "https://host.example/a\\b@c"}) {
        SCOPED_TRACE(url);
        net::UrlParts system;
        std::uint32_t error = 0;
        ASSERT_TRUE(net::crackUrl(url, system, error)) << error;
        const auto neutral = address::splitAddress(url);
        ASSERT_TRUE(neutral.has_value());
        std::string host = system.host;
        for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(neutral->host, host);
        EXPECT_EQ(neutral->hasUserInfo, !system.userName.empty() || !system.password.empty());
        if (neutral->port) {
            EXPECT_EQ(*neutral->port, system.port);
        }
    }
}

}  // namespace
