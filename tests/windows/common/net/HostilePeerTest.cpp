// The connection against peers that misbehave: lengths that do not fit 32 bits, servers that go
// quiet, redirects that lead elsewhere, and ranges answered or ignored.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/FileUtils.h"
#include "net/HttpConnection.h"
#include "NetTestSite.h"
#include "net/NetUtils.h"
#include "TestSupport.h"

namespace {

using nettest::https;

class HostilePeerTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes googletest skip the test body, so a missing site shows as one
    // clear failure per test and not as a series of connection errors.
    void SetUp() override { ASSERT_TRUE(nettest::siteAvailable()) << "no site address under QUILL_NET_SITE"; }
};

// Short enough for a test, long against the loopback site's answers even when the whole suite runs beside
// them (at 2 s a loaded site sometimes had not sent its head yet), and far shorter than its silences.
HttpConnection::Timeouts shortTimeouts() { return HttpConnection::Timeouts{5000, 5000, 5000}; }

// Runs the action and returns the Windows error code of the network_error it must throw. Any other
// outcome is recorded as a failure here and gives 0, so callers need not check for it again. A
// wrong error id is recorded too, but the code is still returned for the caller's own check.
std::uint32_t networkErrorCode(const std::function<void()>& action, int expectedId) {
    try {
        action();
    } catch (const HttpConnection::network_error& error) {
        EXPECT_EQ(error.errorId(), expectedId) << error.what();
        return error.errorCode();
    } catch (const std::exception& error) {
        ADD_FAILURE() << "another exception: " << error.what();
        return 0;
    }
    ADD_FAILURE() << "no exception";
    return 0;
}

// 3,000,000,000 is above the signed 32-bit maximum of 2,147,483,647; squeezed into such a variable
// it would turn into -1,294,967,296 and could slip under a size limit.
TEST_F(HostilePeerTest, ALengthOfThreeBillionIsReadAsItIs) {
    HttpConnection connection(https("/qvm/huge-length.bin"));
    HttpConnection::Response response = HttpConnection::connect(connection, true);
    EXPECT_EQ(response.contentLength(), 3000000000LL);
    // Refused before a byte is read, with the declared size.
    std::vector<char> content;
    try {
        response.saveToBuffer(content);
        ADD_FAILURE() << "no exception; " << content.size() << " bytes taken";
    } catch (const HttpConnection::content_is_too_big& error) {
        EXPECT_EQ(error.size(), 3000000000LL);
        EXPECT_NE(std::string(error.what()).find("size is 3000000000 bytes"), std::string::npos)
            << error.what();
    }
}

// Saving to a file has no upper size limit, so the huge length is accepted and the transfer
// starts. The body then ends early, which must count as a failed read and not as a complete file.
TEST_F(HostilePeerTest, ABodyShorterThanAHugeLengthIsABrokenTransfer) {
    const std::string folder = testsupport::scratchFolder("net-huge-length");
    const std::string target = folder + "\\huge.bin";
    const std::uint32_t code = networkErrorCode(
        [&] {
            HttpConnection connection(https("/qvm/huge-length.bin"));
            HttpConnection::connect(connection, true).saveToFile(target);
        },
        HttpConnection::kErrorReadFile);
    // Also rules out the helper's 0 for a missing or different exception.
    EXPECT_NE(code, 0u);
    // A partial download must not be left under the final name, where it could be taken for a
    // whole file.
    EXPECT_FALSE(FileUtils::exists(target));
}

TEST_F(HostilePeerTest, AQuietServerFailsTheRequestAfterTheTimeout) {
    struct Case {
        const char* name;
        std::string path;
        // False when connect() itself has to throw; true when the head arrives and only reading
        // the body meets the silence.
        bool readsBody;
        int errorId;
    };
    for (const Case& c :
         {Case{"says nothing", "/silent", false, HttpConnection::kErrorSendRequest},
          Case{"stops in the body", "/qvm/stall.bin", true, HttpConnection::kErrorReadFile}}) {
        SCOPED_TRACE(c.name);
        // Goes into the query string, so the site's record of exactly this request can be found
        // afterwards.
        const std::string marker = nettest::marker("quiet");
        const std::uint32_t code = networkErrorCode(
            [&] {
                HttpConnection connection(https(c.path + "?" + marker));
                connection.setTimeouts(shortTimeouts());
                HttpConnection::Response response = HttpConnection::connect(connection, true);
                if (c.readsBody) response.saveToString();
            },
            c.errorId);
        // This Wine reports a receive timeout on a TLS connection as an aborted connection (12030);
        // Windows says 12002.
        EXPECT_TRUE(code == 12002u || code == 12030u) << code;
        // The client gave up, not the site: its silence lasts far longer than the timeout.
        const std::string record = nettest::requestRecord(marker);
        EXPECT_NE(record.find("\"silence_ended_by\": \"client\""), std::string::npos) << record;
    }
}

// The bytes that came before a receive timeout, in the middle of a read's buffer, are handed over; the
// failure comes with the next read. The site goes quiet after 100 000 bytes of the body.
TEST_F(HostilePeerTest, BytesBeforeAReceiveTimeoutAreHandedOver) {
    HttpConnection connection(https("/qvm/stall.bin?" + nettest::marker("stall-bytes")));
    connection.setTimeouts(shortTimeouts());
    HttpConnection::Response response = HttpConnection::connect(connection, true);
    // Smaller than the 100,000 bytes the site sends. With full reads the first call takes 65,536
    // bytes, and 34,464 are waiting in the second when the site goes quiet; those are the bytes
    // that could get lost.
    std::vector<char> chunk(65536);
    std::string received;
    // The loop is meant to leave by the exception. A read of 0 would report a normal end of the
    // body, and the break then makes the expectation fail.
    EXPECT_THROW(
        for (;;) {
            const std::uint32_t read =
                response.readContent(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
            if (read == 0) break;
            received.append(chunk.data(), read);
        },
        HttpConnection::network_error);
    EXPECT_EQ(received.size(), 100000u);
    // Compared inside EXPECT_TRUE, so a mismatch does not print both bodies.
    EXPECT_TRUE(received == nettest::pattern(received.size()));
}

// The connection is left as constructed and is not opened; its values are the defaults that apply
// to callers who set none.
TEST_F(HostilePeerTest, EveryRequestHasTheBuildsTimeouts) {
    const HttpConnection connection(https("/probe"));
    EXPECT_GT(connection.timeouts().connect, 0u);
    EXPECT_GT(connection.timeouts().send, 0u);
    EXPECT_GT(connection.timeouts().receive, 0u);
    // The reachability check meets a quiet server as a failed request.
    EXPECT_EQ(NetUtils::isResourceReachable(https("/silent")), NetUtils::kRequestFailed);
}

TEST_F(HostilePeerTest, CheckedRedirectsAreFollowedOnlyWhereTheCheckAllows) {
    const auto httpsOnAllowedDomain = [](const std::string& url) {
        // rfind with position 0 tests for a prefix. Both conditions are needed: the first rejects
        // plain http, the second an https address on a foreign host.
        return url.rfind("https://", 0) == 0 && NetUtils::isAllowedDomain(url);
    };
    struct Case {
        const char* path;
        std::string refused;  // "" when the body arrives
    };
    const std::vector<Case> cases = {
        {"/redirect/allowed", ""},
        {"/redirect/relative", ""},
        {"/redirect/http", "Redirect to " + nettest::http("/qvm/small.bin") + " refused"},
        {"/redirect/other-host",
         "Redirect to https://127.0.0.1:" + nettest::site().httpsPort + "/qvm/small.bin refused"},
        {"/redirect/loop", "Too many redirects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string marker = nettest::marker("redirect");
        HttpConnection connection(https(std::string(c.path) + "?" + marker));
        connection.setRedirectCheck(httpsOnAllowedDomain);
        try {
            HttpConnection::Response response = HttpConnection::connect(connection, true);
            // Reached only when connect() did not throw, which is wrong for the rows that expect a
            // refusal.
            EXPECT_TRUE(c.refused.empty()) << "followed";
            EXPECT_TRUE(response.saveToString() == nettest::pattern(200000));
        } catch (const HttpConnection::exception& error) {
            EXPECT_EQ(error.errorId(), HttpConnection::kErrorInvalidUrl);
            const std::string text = error.what();
            EXPECT_FALSE(c.refused.empty()) << text;
            // An empty text is found in every string, so the search would prove nothing for rows
            // that expect success.
            if (!c.refused.empty()) {
                EXPECT_NE(text.find(c.refused), std::string::npos) << text;
            }
        }
    }
}

TEST_F(HostilePeerTest, UncheckedRedirectsAreFollowedAndTheFinalAddressIsKnown) {
    HttpConnection connection(https("/redirect/http"));
    // With a check installed the same path was refused in the test above; here there is no check
    // and plain http is allowed, so the step down from https is taken.
    connection.setAllowPlainHttp(true);
    HttpConnection::Response response = HttpConnection::connect(connection, true);
    EXPECT_EQ(response.finalUrl(), nettest::http("/qvm/small.bin"));
    EXPECT_TRUE(response.saveToString() == nettest::pattern(200000));
}

// The status check is off, yet the loop still throws: the limit on hops is a failure of the
// address, not a status handed to the caller.
TEST_F(HostilePeerTest, ARedirectLoopEndsAfterAFewHopsWithoutACheckToo) {
    for (const int method : {HttpConnection::kGet, HttpConnection::kHead}) {
        SCOPED_TRACE(method);
        HttpConnection connection(https("/redirect/loop"));
        connection.setMethod(method);
        try {
            HttpConnection::connect(connection, false);
            ADD_FAILURE() << "no exception";
        } catch (const HttpConnection::exception& error) {
            EXPECT_EQ(error.errorId(), HttpConnection::kErrorInvalidUrl);
            EXPECT_NE(std::string(error.what()).find("Too many redirects"), std::string::npos)
                << error.what();
        }
    }
}

TEST_F(HostilePeerTest, ARangeIsAnsweredWith206OrWithTheWholeBody) {
    struct Case {
        const char* path;
        bool partial;
    };
    for (const Case& c : {Case{"/qvm/small.bin", true}, Case{"/qvm/norange.bin", false}}) {
        SCOPED_TRACE(c.path);
        HttpConnection connection(https(c.path));
        // Asks for everything from byte 150,000 on; of the 200,000 bytes that leaves 50,000.
        connection.setRangeStart(150000);
        HttpConnection::Response response = HttpConnection::connect(connection, true);
        // Start values that no valid range can have, so numbers that were not filled in would be
        // noticed.
        std::int64_t first = -1, complete = -1;
        // The result tells whether the answer is a part. A caller that resumes a file has to look
        // at it, because a server may ignore the range and send the body from its first byte.
        EXPECT_EQ(response.contentRange(first, complete), c.partial);
        const std::string whole = nettest::pattern(200000);
        const std::string body = response.saveToString();
        if (c.partial) {
            EXPECT_EQ(response.statusCode(), 206);
            EXPECT_EQ(first, 150000);
            EXPECT_EQ(complete, 200000);
            EXPECT_TRUE(body == whole.substr(150000));
        } else {
            EXPECT_EQ(response.statusCode(), 200);
            // Appending this body to an existing first part would damage the file; it has to
            // replace that part.
            EXPECT_TRUE(body == whole);
        }
    }
}

}  // namespace
