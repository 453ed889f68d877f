/*
 * Checks HttpConnection against a local test site, from the request that leaves the client to the
 * body that ends in memory or in a file. A test sets up a connection, connect() turns it into a
 * Response or throws, and the Response is then read once by one of its saving or reading methods.
 * What the site received is looked up in its own records, found by a marker unique to the request.
 * Bodies are compared with a pattern of known length, and progress calls are recorded by a
 * listener.
 */
#include "net/HttpConnection.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "files/FileUtils.h"
#include "NetTestSite.h"
#include "TestSupport.h"

namespace {

using nettest::https;
using Progress = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Stores each call as a pair of bytes so far and total, in order. The total is -1 when the server
// declared no length.
class RecordingListener : public HttpConnection::ProgressListener {
  public:
    void progress(std::int32_t bytesSoFar, std::int32_t totalBytes) override {
        calls.emplace_back(bytesSoFar, totalBytes);
    }
    Progress calls;
};

class HttpConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(nettest::siteAvailable()) << "no site address under QUILL_NET_SITE"; }
};

// The connection is a local variable and is gone when the response is returned, so the response
// must work without it. The listener is still called while the body is read, and therefore has to
// outlive the response, not just this call.
HttpConnection::Response get(const std::string& url, HttpConnection::ProgressListener* listener = nullptr,
                             bool checkStatus = true) {
    HttpConnection connection(url);
    connection.setListener(listener);
    return HttpConnection::connect(connection, checkStatus);
}

// --- failures of connect ---------------------------------------------------------------------------------

enum class Kind { kPlain, kNetwork, kHttp, kExport };

// One row per way in which connect() can fail. The error ids are written as plain numbers, so a
// change to the named constants would show up here.
struct ConnectFailure {
    const char* name;
    std::string url;
    bool allowPlainHttp;
    // The exception class to expect. Plain means that the exception is none of the three special
    // classes tested below.
    Kind kind;
    int errorId;
    std::string message;   // the undecorated message, or its start for network errors
    std::uint32_t detail;  // HTTP status, or Windows error code (0: any)
};

TEST_F(HttpConnectionTest, ConnectFailuresCarryTheirClassIdAndMessage) {
    const std::string refused = "https://" + nettest::refusingAddress() + "/qvm/small.bin";
    // An empty address would leave exactly this text and turn the row into a test of a malformed
    // URL.
    ASSERT_NE(refused, "https:///qvm/small.bin");
    const std::vector<ConnectFailure> cases = {
        {"ftp scheme", "ftp://localhost/qvm/small.bin", true, Kind::kPlain, 701, "Invalid scheme", 0},
        {"file scheme", "file:///C:/windows/win.ini", true, Kind::kPlain, 701, "Invalid scheme", 0},
        {"plain http refused", nettest::http("/probe"), false, Kind::kPlain, 701, "Http is disabled", 0},
        {"not a url", "no url at all", false, Kind::kNetwork, 702, "InternetCrackUrl failed: system error ",
         0},
        // WinINet connects lazily: a refused connection shows when the request is sent.
        {"connection refused", refused, false, Kind::kNetwork, 708,
         "HttpSendRequest failed: system error 12029", 12029},
        // The site's certificate names localhost, not the address.
        {"certificate name mismatch", "https://127.0.0.1:" + nettest::site().httpsPort + "/probe", false,
         Kind::kNetwork, 708, "HttpSendRequest failed: system error 12038", 12038},
        {"not found", https("/qvm/no-such-file.bin"), false, Kind::kHttp, 721, "Http error, status: 404",
         404},
        {"forbidden", https("/status/403"), false, Kind::kHttp, 721, "Http error, status: 403", 403},
        {"export denied", https("/status/403-export"), false, Kind::kExport, 721, "Http error, status: 403",
         403},
        {"server error", https("/status/500"), false, Kind::kHttp, 721, "Http error, status: 500", 500},
    };
    for (const ConnectFailure& c : cases) {
        SCOPED_TRACE(c.name);
        HttpConnection connection(c.url);
        connection.setAllowPlainHttp(c.allowPlainHttp);
        try {
            HttpConnection::connect(connection, true);
            ADD_FAILURE() << "no exception";
        } catch (const HttpConnection::exception& error) {
            EXPECT_EQ(error.errorId(), c.errorId);
            const std::string text = error.what();
            EXPECT_EQ(text.rfind("HttpConnection(", 0), 0u) << text;
            // The message follows a prefix that names the object and the method. Searching for the
            // closing bracket together with the method name ties the message to connect().
            const std::string decorated = ") at HttpConnection::connect(): " + c.message;
            EXPECT_NE(text.find(decorated), std::string::npos) << text;
            // A dynamic_cast of a pointer gives null for the wrong class, so each cast answers
            // whether the exception belongs to it. The catch above takes the common base in order
            // to reach every row.
            const auto* network = dynamic_cast<const HttpConnection::network_error*>(&error);
            const auto* status = dynamic_cast<const HttpConnection::http_error*>(&error);
            const auto* exportDenied = dynamic_cast<const HttpConnection::export_compliance_error*>(&error);
            EXPECT_EQ(network != nullptr, c.kind == Kind::kNetwork);
            // An export refusal is a special kind of HTTP error: code that handles http_error also
            // receives it, and must catch the export class first to tell the two apart.
            EXPECT_EQ(status != nullptr, c.kind == Kind::kHttp || c.kind == Kind::kExport);
            EXPECT_EQ(exportDenied != nullptr, c.kind == Kind::kExport);
            // A detail of 0 means that the system's code is left open, as for the text that is not
            // a URL; there the expected message also stops before the number.
            if (network && c.detail) {
                EXPECT_EQ(network->errorCode(), c.detail);
            }
            if (status) {
                EXPECT_EQ(static_cast<std::uint32_t>(status->status()), c.detail);
            }
        }
    }
}

// The statuses that throw in the test above, including the export refusal, come back here as
// ordinary responses because the second argument of connect() is false.
TEST_F(HttpConnectionTest, UncheckedRequestsLeaveTheStatusToTheCaller) {
    const std::vector<std::pair<std::string, std::int32_t>> cases = {{"/probe", 200},
                                                                     {"/qvm/no-such-file.bin", 404},
                                                                     {"/status/403-export", 403},
                                                                     {"/status/407", 407},
                                                                     {"/status/500", 500}};
    for (const auto& [path, status] : cases) {
        SCOPED_TRACE(path);
        HttpConnection connection(https(path));
        connection.setMethod(HttpConnection::kHead);
        HttpConnection::Response response = HttpConnection::connect(connection, false);
        EXPECT_EQ(response.statusCode(), status);
    }
}

TEST_F(HttpConnectionTest, PlainHttpWorksWhenAllowed) {
    HttpConnection connection(nettest::http("/qvm/small.bin"));
    connection.setAllowPlainHttp(true);
    // Shows that only the missing permission caused the "Http is disabled" failure in the table
    // above.
    EXPECT_EQ(HttpConnection::connect(connection, true).saveToString(), nettest::pattern(200000));
}

// --- request shape ---------------------------------------------------------------------------------------

TEST_F(HttpConnectionTest, RequestsHaveTheirVerbPathAgentAndAcceptedTypes) {
    // Pairs the setting with what the site must have seen. Method 7 matches no known constant and
    // has to go out as GET.
    struct Shape {
        int method;
        const char* verb;
        const char* userAgent;  // null: the default
    };
    for (const Shape& shape :
         {Shape{HttpConnection::kGet, "GET", nullptr}, Shape{HttpConnection::kHead, "HEAD", nullptr},
          Shape{HttpConnection::kGet, "GET", "custom agent/2.0"}, Shape{7, "GET", nullptr}}) {
        SCOPED_TRACE(std::string(shape.verb) + " " + std::to_string(shape.method));
        // The marker finds the request again, and the second parameter shows that the query string
        // arrives whole, with its ampersand.
        const std::string path = "/probe?case=" + nettest::marker("shape") + "&second=1";
        HttpConnection connection(https(path));
        connection.setMethod(shape.method);
        if (shape.userAgent) connection.setUserAgent(shape.userAgent);
        EXPECT_EQ(HttpConnection::connect(connection, true).statusCode(), 200);
        // The search text includes the closing quote, so a record whose path merely begins the
        // same way does not match.
        const std::string record = nettest::requestRecord("\"path\": \"" + path + "\"");
        ASSERT_FALSE(record.empty());
        EXPECT_EQ(nettest::jsonField(record, "method"), shape.verb);
        EXPECT_EQ(nettest::jsonField(record, "scheme"), "https");
        // A connection that sets no agent identifies itself as quill_installer.
        EXPECT_EQ(nettest::jsonField(record, "user_agent"),
                  shape.userAgent ? shape.userAgent : "quill_installer");
        EXPECT_EQ(nettest::jsonField(record, "Accept"), "*/*");
        EXPECT_EQ(nettest::jsonField(record, "Host"), "localhost:" + nettest::site().httpsPort);
    }
}

// The site's bare address ends after the port, so the client has to supply the "/" itself. There
// is no query to carry a marker, so the user agent carries it.
TEST_F(HttpConnectionTest, AnAddressWithoutPathRequestsTheRoot) {
    const std::string agent = nettest::marker("root-agent");
    HttpConnection connection(nettest::site().https);
    connection.setUserAgent(agent);
    // The root does not exist on the site; the status check is off so that its 404 can be compared
    // instead of thrown.
    EXPECT_EQ(HttpConnection::connect(connection, false).statusCode(), 404);
    const std::string record = nettest::requestRecord("\"user_agent\": \"" + agent + "\"");
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(nettest::jsonField(record, "path"), "/");
    EXPECT_EQ(nettest::jsonField(record, "method"), "GET");
}

TEST_F(HttpConnectionTest, PostSendsTheBody) {
    const std::string path = "/ping?case=" + nettest::marker("post");
    // Holds the unique path, so a body left from another request could not pass as this one.
    const std::string body = "<request>ic " + path + "</request>";
    HttpConnection connection(https(path));
    connection.setMethod(HttpConnection::kPost).setBody(body);
    EXPECT_EQ(HttpConnection::connect(connection, true).saveToString(), "OK");
    const std::string ping = nettest::pingRecord("\"path\": \"" + path + "\"");
    ASSERT_FALSE(ping.empty());
    EXPECT_EQ(nettest::jsonField(ping, "body"), body);
    EXPECT_EQ(nettest::jsonField(ping, "User-Agent"), "quill_installer");
}

TEST_F(HttpConnectionTest, CredentialsOfTheAddressStayOutOfTheLog) {
    const testsupport::LogWatch log;
    const std::string path = "/probe?case=" + nettest::marker("credentials");
    const std::string authority = nettest::site().https.substr(8);  // "localhost:<port>"
    HttpConnection connection("https://qtw-user:qtw-secret@" + authority + path);
    EXPECT_EQ(HttpConnection::connect(connection, true).statusCode(), 200);
    // The same credentials on a request that fails, because error texts are built on a different
    // route than the trace line.
    HttpConnection refused("https://qtw-user:qtw-secret@" + nettest::refusingAddress() + path);
    try {
        HttpConnection::connect(refused, true);
        ADD_FAILURE() << "no exception";
    } catch (const HttpConnection::network_error& error) {
        EXPECT_EQ(std::string(error.what()).find("qtw-secret"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(log.contains("TRACE", "HttpConnection::connect(url=https://" + authority + path + ")"));
    EXPECT_TRUE(log.contains(
        "TRACE", "HttpConnection::connect(url=https://" + nettest::refusingAddress() + path + ")"));
    // Goes through every record and not only the trace lines, so neither the name nor the password
    // may appear at any level.
    for (const testsupport::LogRecord& record : log.records()) {
        EXPECT_EQ(record.message.find("qtw-secret"), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find("qtw-user"), std::string::npos) << record.message;
    }
}

// --- headers ---------------------------------------------------------------------------------------------

TEST_F(HttpConnectionTest, HeaderQueries) {
    const testsupport::LogWatch log;
    HttpConnection connection(https("/country"));
    connection.setMethod(HttpConnection::kHead);
    HttpConnection::Response response = HttpConnection::connect(connection, true);
    // The status line and the length are read as numbers, named headers as text with a default for
    // the case that they are absent.
    EXPECT_EQ(response.getIntHeaderValue(HttpConnection::Response::kQueryStatusCode), 200);
    EXPECT_EQ(response.getIntHeaderValue(HttpConnection::Response::kQueryContentLength), 0);
    EXPECT_EQ(response.getHeaderValue("COUNTRY", "none"), "US");
    // Longer than its name: the first query reports the size it needs.
    EXPECT_EQ(response.getHeaderValue("Server", "none").rfind("QuillTestWorld/1.0", 0), 0u);
    std::vector<char> text;
    ASSERT_TRUE(response.getHeaderValue(HttpConnection::Response::kQueryStatusText, text));
    // The length must be exact: a terminating zero left in the buffer would make the strings
    // differ.
    EXPECT_EQ(std::string(text.begin(), text.end()), "OK");

    EXPECT_EQ(response.getHeaderValue("X-Not-There", "none"), "none");
    // 65535 is HTTP_QUERY_CUSTOM, the query by name, and 12150 is ERROR_HTTP_HEADER_NOT_FOUND. The
    // caller gets its default, but the miss is logged as an error.
    EXPECT_TRUE(
        log.containsPrefix("ERROR", "Cannot get header value (65535, name=X-Not-There): system error 12150"));
    const std::uint32_t kQueryAge = 48;
    // For a number, -1 stands for an absent header, which keeps it apart from a real 0 such as the
    // content length above.
    EXPECT_EQ(response.getIntHeaderValue(kQueryAge), -1);
}

// --- bodies ----------------------------------------------------------------------------------------------

TEST_F(HttpConnectionTest, InMemoryBodiesUpToOneMebibyte) {
    const std::int32_t mib = HttpConnection::kMaxContentSize;
    struct Case {
        const char* path;
        std::int32_t size;
        std::int32_t declared;
    };
    for (const Case& c :
         {Case{"/qvm/small.bin", 200000, 200000}, Case{"/qvm/exact.bin", mib, mib},
          Case{"/qvm/nolength-small.bin", 200000, -1}, Case{"/qvm/nolength-exact.bin", mib, -1}}) {
        SCOPED_TRACE(c.path);
        RecordingListener listener;
        HttpConnection::Response response = get(https(c.path), &listener);
        // The old content shows that saveToBuffer() replaces the buffer: if it appended, the body
        // would start with x.
        std::vector<char> content{'x'};
        response.saveToBuffer(content);
        EXPECT_TRUE(std::string(content.begin(), content.end()) == nettest::pattern(c.size));
        // At least one call before the first byte and one at the end.
        ASSERT_GE(listener.calls.size(), 2u);
        EXPECT_EQ(listener.calls.front(), std::make_pair(0, c.declared));
        EXPECT_EQ(listener.calls.back(), std::make_pair(c.size, c.declared));
        for (std::size_t i = 1; i < listener.calls.size(); ++i) {
            // Strictly greater: a call that reports no new bytes, or repeats the final count,
            // would fail here.
            EXPECT_GT(listener.calls[i].first, listener.calls[i - 1].first);
            EXPECT_EQ(listener.calls[i].second, c.declared);
        }
    }
}

TEST_F(HttpConnectionTest, InMemoryBodiesOverOneMebibyteAreRefused) {
    struct Case {
        const char* path;
        // -1 when the server declared no length, so the exception cannot name a size.
        std::int32_t reportedSize;
        const char* message;
        // Whether bytes are read before the refusal. With a declared length the excess is known at
        // once; without one it shows only when the data passes the limit. The call that reports 0
        // bytes does not count as reading.
        bool readsFirst;
    };
    for (const Case& c : {Case{"/qvm/over.bin", 1048577,
                               "Content size exceeds maximum size (1 MB), size is 1048577 bytes", false},
                          Case{"/qvm/big.bin", 3145728,
                               "Content size exceeds maximum size (1 MB), size is 3145728 bytes", false},
                          Case{"/qvm/nolength-over.bin", -1,
                               "Content size exceeds maximum size (1 MB), size is unknown", true}}) {
        SCOPED_TRACE(c.path);
        RecordingListener listener;
        HttpConnection::Response response = get(https(c.path), &listener);
        std::vector<char> content;
        try {
            response.saveToBuffer(content);
            ADD_FAILURE() << "no exception";
        } catch (const HttpConnection::content_is_too_big& error) {
            EXPECT_EQ(error.errorId(), 725);
            EXPECT_EQ(error.size(), c.reportedSize);
            const std::string text = error.what();
            // Compares only the end of the text, since the object and method are named in front of
            // the message.
            EXPECT_EQ(text.substr(text.size() - std::string(c.message).size()), c.message);
        }
        // A declared size over the limit is refused before anything is read.
        EXPECT_EQ(listener.calls.size() > 1, c.readsFirst);
    }
}

// A response stands for one open request that is read once. It can be handed on but not
// duplicated, and the move must not throw.
static_assert(!std::is_copy_constructible_v<HttpConnection::Response>);
static_assert(std::is_nothrow_move_constructible_v<HttpConnection::Response>);

TEST_F(HttpConnectionTest, ReadContentInPiecesFromAMovedResponse) {
    HttpConnection::Response first = get(https("/qvm/small.bin"));
    HttpConnection::Response response = get(https("/probe"));
    // Assigned over a response that is still open and unread. From here on it must deliver the
    // body of small.bin and nothing of /probe.
    response = std::move(first);
    std::string content;
    char piece[1000];
    // 0 is the only sign of the end; a short read is not one. The 200,000 bytes take at least 200
    // calls with this buffer.
    for (std::uint32_t read; (read = response.readContent(piece, sizeof(piece))) != 0;) {
        EXPECT_LE(read, sizeof(piece));
        content.append(piece, read);
    }
    EXPECT_TRUE(content == nettest::pattern(200000));
    // Reading past the end is harmless and gives 0 again.
    EXPECT_EQ(response.readContent(piece, sizeof(piece)), 0u);
}

TEST_F(HttpConnectionTest, ABrokenConnectionFailsTheRead) {
    HttpConnection::Response response = get(https("/qvm/drop.bin"));
    // The declared length is exactly the in-memory limit, so the size check lets it pass and the
    // failure can only come from the read.
    EXPECT_EQ(response.contentLength(), 1048576);
    std::vector<char> content;
    try {
        response.saveToBuffer(content);
        ADD_FAILURE() << "no exception; " << content.size() << " bytes read";
    } catch (const HttpConnection::network_error& error) {
        EXPECT_EQ(error.errorId(), 713);
        EXPECT_NE(std::string(error.what()).find("InternetReadFile failed: system error "), std::string::npos)
            << error.what();
    }
}

// --- bodies into files -----------------------------------------------------------------------------------

std::vector<std::string> folderContent(const std::string& folder) {
    struct Collect : FileUtils::DirectoryCallback {
        std::vector<std::string> names;
        bool onFile(const std::string& path) override {
            names.push_back(FileUtils::fileName(path));
            return true;
        }
        bool onDirectory(const std::string& path) override { return onFile(path); }
    } collect;
    FileUtils::iterateDirectory(folder, collect);
    return collect.names;
}

// A scratch folder removed with its content at the end of the test.
struct ScratchFolder {
    explicit ScratchFolder(const std::string& name) : path(testsupport::scratchFolder(name)) {}
    // The content goes first, because Windows removes only empty folders. As a destructor this
    // also runs when an assertion or an exception ends the test early.
    ~ScratchFolder() {
        FileUtils::DeleteAllCallback remover(false);
        FileUtils::iterateDirectory(path, remover);
        FileUtils::deleteDirectory(path, false);
    }
    std::string path;
};

TEST_F(HttpConnectionTest, SaveToFileStreamsInChunksAndReplacesTheTarget) {
    const ScratchFolder scratch("net-save");
    const std::string folder = scratch.path + "\\sub";
    const std::string target = folder + "\\big.bin";
    FileUtils::createDirectory(folder);
    // An existing target, to show that the download takes its place completely.
    testsupport::writeTextFile(target, "older content");

    RecordingListener listener;
    get(https("/qvm/big.bin"), &listener).saveToFile(target);

    EXPECT_TRUE(testsupport::readTextFile(target) == nettest::pattern(3 * 1048576));
    // The target is the only entry, so no temporary file was left beside it.
    EXPECT_EQ(folderContent(folder), std::vector<std::string>{"big.bin"});
    ASSERT_GE(listener.calls.size(), 3u);
    EXPECT_EQ(listener.calls.front(), std::make_pair(0, 3 * 1048576));
    EXPECT_EQ(listener.calls.back(), std::make_pair(3 * 1048576, 3 * 1048576));
    for (std::size_t i = 1; i < listener.calls.size(); ++i) {
        EXPECT_GT(listener.calls[i].first, listener.calls[i - 1].first);
        // Progress moves in steps of at most 64 KiB, so the 3,145,728 bytes take at least 48
        // steps. This keeps a large file from being held in memory and reported in one go.
        EXPECT_LE(listener.calls[i].first - listener.calls[i - 1].first, 65536);
    }
}

TEST_F(HttpConnectionTest, SaveToFileWithoutLengthHasNoLimit) {
    // The folders on the way do not exist yet.
    const ScratchFolder scratch("net-nolength");
    const std::string folder = scratch.path + "\\one\\two";
    const std::string target = folder + "\\over.bin";
    RecordingListener listener;
    get(https("/qvm/nolength-over.bin"), &listener).saveToFile(target);
    // One byte more than memory may take, yet saving to a file accepts it.
    EXPECT_TRUE(testsupport::readTextFile(target) == nettest::pattern(1048577));
    // With no declared length the total stays -1 to the end, so a display cannot work out a
    // percentage even from the last call.
    EXPECT_EQ(listener.calls.back(), std::make_pair(1048577, -1));
    EXPECT_EQ(folderContent(folder), std::vector<std::string>{"over.bin"});
}

class ThrowingListener : public HttpConnection::ProgressListener {
  public:
    void progress(std::int32_t bytesSoFar, std::int32_t) override {
        // Lets the first call with 0 bytes pass, so the exception comes in the middle of the
        // transfer, when some data has already been received.
        if (bytesSoFar > 0) throw std::runtime_error("cancelled");
    }
};

// Covers two ways to break off, a lost connection and an exception from the listener. In both
// cases the folder must look as it did before, so a new download may take the target's name only
// once it is complete.
TEST_F(HttpConnectionTest, AFailedSaveToFileLeavesNoTemporaryFileAndKeepsTheTarget) {
    const ScratchFolder scratch("net-failed-save");
    const std::string& folder = scratch.path;
    const std::string target = folder + "\\package.bin";
    testsupport::writeTextFile(target, "older content");

    EXPECT_THROW(get(https("/qvm/dropfile.bin")).saveToFile(target), HttpConnection::network_error);
    EXPECT_EQ(folderContent(folder), std::vector<std::string>{"package.bin"});
    EXPECT_EQ(testsupport::readTextFile(target), "older content");

    ThrowingListener cancelling;
    // The listener's exception reaches the caller, which makes throwing from progress() a way to
    // cancel a download.
    EXPECT_THROW(get(https("/qvm/big.bin"), &cancelling).saveToFile(target), std::runtime_error);
    EXPECT_EQ(folderContent(folder), std::vector<std::string>{"package.bin"});
    EXPECT_EQ(testsupport::readTextFile(target), "older content");
}

}  // namespace
