/*
 * Sends a described request through WinINet and reads the answer. connect runs connectOnce for the
 * first address and again for each redirect it follows, then judges the final status. connectOnce
 * opens an internet, a session and a request handle, each from the one before, and passes all
 * three to the Response, which closes them in reverse. The body is a forward-only stream:
 * saveToBuffer, saveToString and saveToFile all draw on readContent, which keeps the byte count
 * and any postponed failure, so one response yields its body once. A listener or progress base has
 * to be set before the reads it should affect.
 */
#include "HttpConnection.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "files/FileUtils.h"
#include "errors/HandleClosers.h"
#include "errors/SysError.h"
#include "ProxyLogin.h"
#include "Url.h"
#include "address/AddressForLog.h"
#include "errors/MrxError.h"
#include "http/ContentRange.h"
#include "log/Logger.h"
#include "quill/BuildSettings.h"

namespace {

// Wanted for its message table, which describes WinINet's own error codes. GetModuleHandle adds no
// reference to the module, so there is nothing to free.
void* wininetModule() { return GetModuleHandleA("wininet"); }

// Must run straight after the failed call, since later Windows calls on the same thread can
// overwrite the value.
std::uint32_t lastError() { return static_cast<std::uint32_t>(GetLastError()); }

[[noreturn]] void throwNetworkError(int errorId, const char* context, std::uint32_t code,
                                    SourceLocation where) {
    throw makeMrxError(HttpConnection::network_error(errorId, context, code), where);
}

// Holds a handle until the response takes it over, so that a failure on the way closes what was opened.
class PendingHandle {
  public:
    explicit PendingHandle(HINTERNET handle) noexcept : handle_(handle) {}
    ~PendingHandle() { closeInternetHandle(handle_); }
    PendingHandle(const PendingHandle&) = delete;
    PendingHandle& operator=(const PendingHandle&) = delete;
    HINTERNET get() const noexcept { return handle_; }
    // Gives up ownership: the member becomes null, so the destructor no longer closes the handle
    // the caller now holds.
    HINTERNET release() noexcept {
        HINTERNET handle = handle_;
        handle_ = nullptr;
        return handle;
    }

  private:
    HINTERNET handle_;
};

// A null verb makes HttpOpenRequest fall back to GET.
const char* verbOf(int method) {
    switch (method) {
        case HttpConnection::kGet:
            return "GET";
        case HttpConnection::kPost:
            return "POST";
        case HttpConnection::kHead:
            return "HEAD";
        default:
            return nullptr;
    }
}

// Listeners take 32-bit counts, so 3,000,000,000 is reported as 2,147,483,647. Only the upper end
// is limited; -1 for an unknown length passes through unchanged.
std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

// The statuses connect follows. Other 3xx answers, such as 304, count as final and fail a checked
// request.
bool isRedirectStatus(std::int32_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A header's text, "" when missing. Unlike getHeaderValue this logs nothing: an absent header is an
// answer here, not a failure.
std::string headerText(HINTERNET request, DWORD queryId) {
    std::vector<char> buffer(256);
    DWORD length = static_cast<DWORD>(buffer.size());
    BOOL found = HttpQueryInfoA(request, queryId, buffer.data(), &length, nullptr);
    // When the buffer is too small, WinINet puts the needed size into `length`, so a second try
    // with that size is enough. After a success `length` leaves out the terminating zero and can
    // serve as the string's length.
    if (!found && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(length + 1);
        length = static_cast<DWORD>(buffer.size());
        found = HttpQueryInfoA(request, queryId, buffer.data(), &length, nullptr);
    }
    return found ? std::string(buffer.data(), length) : std::string();
}

// Every timeout on the handle; a handle that refuses one keeps WinINet's own value.
void applyTimeouts(HINTERNET handle, const HttpConnection::Timeouts& timeouts) {
    const std::pair<DWORD, std::uint32_t> options[] = {{INTERNET_OPTION_CONNECT_TIMEOUT, timeouts.connect},
                                                       {INTERNET_OPTION_SEND_TIMEOUT, timeouts.send},
                                                       {INTERNET_OPTION_RECEIVE_TIMEOUT, timeouts.receive}};
    for (const auto& [option, value] : options) {
        if (value == 0) continue;
        DWORD milliseconds = value;
        InternetSetOptionA(handle, option, &milliseconds, sizeof(milliseconds));
    }
}

// The redirect's target made absolute against the address that answered.
std::string absoluteTarget(const std::string& base, const std::string& location) {
    std::vector<char> combined(base.size() + location.size() + 1024);
    DWORD length = static_cast<DWORD>(combined.size());
    // ICU_NO_ENCODE keeps WinINet from rewriting characters of the target as escapes. If combining
    // fails, the location goes on as received, and connectOnce still has to parse it and accept
    // its scheme.
    if (!InternetCombineUrlA(base.c_str(), location.c_str(), combined.data(), &length, ICU_NO_ENCODE)) {
        return location;
    }
    return std::string(combined.data(), length);
}

// Deletes the temporary file of a download unless the download completed.
class TemporaryFileGuard {
  public:
    explicit TemporaryFileGuard(std::string path) : path_(std::move(path)) {}
    ~TemporaryFileGuard() {
        if (!path_.empty()) FileUtils::deleteFile(path_, false);
    }
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
    void dismiss() noexcept { path_.clear(); }

  private:
    std::string path_;
};

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const noexcept { return handle_; }
    // Also run by the destructor. Resetting the member keeps a second call from passing on the old
    // handle value, which Windows may have given to something else by then.
    void close() noexcept {
        closeHANDLE(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_;
};

}  // namespace

// --- exceptions ------------------------------------------------------------------------------------------

HttpConnection::network_error::network_error(int errorId, const std::string& context, std::uint32_t errorCode)
    : exception(errorId, context + ": " + describeSystemError(errorCode, wininetModule())),
      errorCode_(errorCode) {}

HttpConnection::http_error::http_error(int status)
    : exception(kErrorHttpStatus, "Http error, status: " + std::to_string(status)), status_(status) {}

// A negative size prints as "unknown"; saveToBuffer passes -1 when the limit is crossed while
// reading, where the full length was never established.
HttpConnection::content_is_too_big::content_is_too_big(std::int64_t size)
    : exception(kErrorContentTooBig,
                "Content size exceeds maximum size (1 MB), size is " +
                    (size < 0 ? std::string("unknown") : std::to_string(size) + " bytes")),
      size_(size) {}

// --- connect ---------------------------------------------------------------------------------------------

// Failures of each request of a redirect chain are those of connect(), the operation the caller made.
#define CONNECT_HERE \
    ::SourceLocation(::srcloc::withoutExtension(__FILE__), "HttpConnection::connect", __LINE__)

HttpConnection::Timeouts HttpConnection::Timeouts::defaults() {
    return Timeouts{quill::build::kNetConnectTimeoutMs, quill::build::kNetSendTimeoutMs,
                    quill::build::kNetReceiveTimeoutMs};
}

HttpConnection::Response HttpConnection::connect(const HttpConnection& connection, bool checkStatus) {
    LOG_TRACE("HttpConnection::connect(url=" << address::withoutCredentials(connection.url()) << ")");

    // Redirects are followed here rather than by the system, so that each target can be checked and a
    // chain cannot go on for ever (this system's own following has no end on a loop).
    std::string url = connection.url();
    Response response = connectOnce(connection, url);
    // `redirects` counts the hops already followed. With a limit of 5, the values 0 to 4 each
    // allow another hop, and a sixth redirect arrives with the value 5 and throws.
    for (int redirects = 0; isRedirectStatus(response.statusCode()); ++redirects) {
        const std::string location =
            headerText(static_cast<HINTERNET>(response.request_.handle), HTTP_QUERY_LOCATION);
        // A redirect status without a Location leads nowhere, so it stands as the final answer; a
        // checked request then fails with that status, for example 302.
        if (location.empty()) break;
        // Resolved against the latest address, not the first one, so that a relative location on a
        // second hop is read relative to the server that sent it.
        const std::string target = absoluteTarget(url, location);
        // The check comes before the count, so a refused target is reported as refused even when
        // the limit has also been reached.
        if (connection.redirectCheck() && !connection.redirectCheck()(target)) {
            throw makeMrxError(exception(kErrorInvalidUrl,
                                         "Redirect to " + address::withoutCredentials(target) + " refused"),
                               MRX_HERE);
        }
        if (redirects >= kMaxRedirects) {
            throw makeMrxError(exception(kErrorInvalidUrl, "Too many redirects"), MRX_HERE);
        }
        LOG_INFO("Redirected to " << address::withoutCredentials(target));
        url = target;
        // The new answer is complete before the move assignment closes the old handles. If
        // connectOnce throws, `response` still owns the old ones and closes them as the exception
        // leaves.
        response = connectOnce(connection, url);
    }

    if (checkStatus) {
        // Gives -1 when the status cannot be read, which fails the check below like any other
        // unexpected status.
        const std::int32_t checked = response.getIntHeaderValue(Response::kQueryStatusCode);
        if (checked == HTTP_STATUS_PROXY_AUTH_REQ) {
            // Said apart from other refusals: an administrator can act on it (see the documentation).
            LOG_ERROR("Proxy authentication required: " << address::withoutCredentials(url));
        }
        // The same condition under which connectOnce sends a Range header. A range of 0 to 99
        // accepts 206; start 0 with last -1 sends no header, so a 206 nobody asked for is an
        // error.
        const bool partial = checked == 206 && (connection.rangeStart() > 0 || connection.rangeLast() >= 0);
        if (checked != 200 && !partial) {
            if (checked == 403) {
                std::vector<char> text;
                if (response.getHeaderValue(Response::kQueryStatusText, text) &&
                    std::string(text.begin(), text.end()).find("Export Denied") != std::string::npos) {
                    throw makeMrxError(export_compliance_error(), MRX_HERE);
                }
            }
            throw makeMrxError(http_error(checked), MRX_HERE);
        }
    }
    const std::int64_t length = response.contentLength();
    LOG_TRACE("HttpConnection::connect succeeded, size: " << length << " bytes");
    // The listener's first call comes after the status check, so a request refused there never
    // reports progress. It goes to the connection's listener directly, as no progress base can
    // have been set on the response yet.
    if (connection.listener()) connection.listener()->progress(0, clampToInt32(length));
    return response;
}

// Makes one hop, up to the arrival of the answer's headers; the body stays unread. Redirect
// statuses are returned like any other, for connect to act on.
HttpConnection::Response HttpConnection::connectOnce(const HttpConnection& connection,
                                                     const std::string& url) {
    net::UrlParts parts;
    std::uint32_t code = 0;
    if (!net::crackUrl(url, parts, code)) {
        throwNetworkError(kErrorCrackUrl, "InternetCrackUrl failed", code, CONNECT_HERE);
    }
    if (parts.scheme == net::Scheme::kOther) {
        throw makeMrxError(exception(kErrorInvalidUrl, "Invalid scheme"), CONNECT_HERE);
    }
    // Tested for each hop, so an HTTPS address that redirects to plain HTTP is refused too, unless
    // the connection allows it.
    if (parts.scheme == net::Scheme::kHttp && !connection.allowPlainHttp()) {
        throw makeMrxError(exception(kErrorInvalidUrl, "Http is disabled"), CONNECT_HERE);
    }
    // A request needs at least "/" as its path: an empty path with the extra part "?a=1" becomes
    // "/?a=1".
    const std::string objectPath = (parts.path.empty() ? std::string("/") : parts.path) + parts.extra;

    std::string headers;
    // Start 500 with last -1 gives "bytes=500-", everything from byte 500 on. Start 0 with last 99
    // gives "bytes=0-99", the first 100 bytes, since both ends are inclusive.
    if (connection.rangeStart() > 0 || connection.rangeLast() >= 0) {
        headers = "Range: bytes=" + std::to_string(connection.rangeStart()) + "-" +
                  (connection.rangeLast() >= 0 ? std::to_string(connection.rangeLast()) : std::string()) +
                  "\r\n";
    }
    const std::vector<char>& body = connection.body();
    // A request answered 407 goes again, after the user gave a login, as a new one from its internet
    // handle on: this system cannot send an HTTPS request again over the proxy's connection whose tunnel
    // was refused (the proxy gets the request itself, outside any tunnel).
    for (;;) {
        // PRECONFIG takes the proxy settings from the system's configuration. The flags stay 0,
        // without the asynchronous one, because the code below uses each call's result at once.
        PendingHandle internet(
            InternetOpenA(connection.userAgent().c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
        if (!internet.get())
            throwNetworkError(kErrorInternetOpen, "InternetOpen failed", lastError(), CONNECT_HERE);
        applyTimeouts(internet.get(), connection.timeouts());

        // Empty credentials go as none at all, so that WinINet does not offer an empty user name.
        PendingHandle session(InternetConnectA(internet.get(), parts.host.c_str(), parts.port,
                                               parts.userName.empty() ? nullptr : parts.userName.c_str(),
                                               parts.password.empty() ? nullptr : parts.password.c_str(),
                                               INTERNET_SERVICE_HTTP, 0, 0));
        if (!session.get())
            throwNetworkError(kErrorInternetConnect, "InternetConnect failed", lastError(), CONNECT_HERE);
        applyTimeouts(session.get(), connection.timeouts());

        // WinINet finds the end of this list by its null entry.
        const char* acceptTypes[] = {"*/*", nullptr};
        DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI;
        if (parts.scheme == net::Scheme::kHttps) flags |= INTERNET_FLAG_SECURE;
        // Without this flag WinINet would follow redirects internally, and connect's target check,
        // its limit and the scheme rules above would not see them.
        flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
        PendingHandle request(HttpOpenRequestA(session.get(), verbOf(connection.method()), objectPath.c_str(),
                                               nullptr, nullptr, acceptTypes, flags, 0));
        if (!request.get())
            throwNetworkError(kErrorOpenRequest, "HttpOpenRequest failed", lastError(), CONNECT_HERE);
        applyTimeouts(request.get(), connection.timeouts());

        // WinINet answers the proxy's challenge itself once the request holds a login.
        std::uint32_t login = net::ProxyLogin::process().applyTo(request.get());
        // An empty header text or body goes as null with length 0. The const_cast only suits the
        // API's parameter type. The body is still owned by the connection, so another round of the
        // loop can send it again.
        if (!HttpSendRequestA(request.get(), headers.empty() ? nullptr : headers.c_str(),
                              static_cast<DWORD>(headers.size()),
                              body.empty() ? nullptr : const_cast<char*>(body.data()),
                              static_cast<DWORD>(body.size()))) {
            throwNetworkError(kErrorSendRequest, "HttpSendRequest failed", lastError(), CONNECT_HERE);
        }

        DWORD status = 0;
        DWORD statusSize = sizeof(status);
        if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                            &statusSize, nullptr)) {
            throwNetworkError(kErrorStatusCode, "cannot get response status code", lastError(), CONNECT_HERE);
        }
        // The order matters: a login is sought only for a 407, and only if the connection permits
        // asking. When answer407 answers false, the 407 is returned as an ordinary answer, which a
        // checked connect turns into http_error.
        if (status == HTTP_STATUS_PROXY_AUTH_REQ && connection.asksForProxyLogin() &&
            net::ProxyLogin::process().answer407(request.get(), login)) {
            // Leaving the loop body destroys the three PendingHandles, request first, so the next
            // round starts with nothing open.
            continue;
        }
        // From here the Response closes the handles. A HEAD answer may declare a Content-Length
        // yet carries no body, so it is marked as expecting none; readContent would otherwise take
        // it for a cut-off transfer.
        return Response(internet.release(), session.release(), request.release(), connection.listener(),
                        connection.method() != kHead);
    }
}

// --- response --------------------------------------------------------------------------------------------

void HttpConnection::Response::Handle::close() noexcept {
    // The flag makes closing repeatable: after the first call, or after a move has emptied the
    // handle, nothing is closed.
    if (owned) closeInternetHandle(handle);
    handle = nullptr;
    owned = false;
}

HttpConnection::Response::Response(void* internet, void* connection, void* request,
                                   ProgressListener* listener, bool expectsBody) noexcept
    : internet_{internet, true},
      connection_{connection, true},
      request_{request, true},
      listener_(listener),
      expectsBody_(expectsBody) {}

HttpConnection::Response::~Response() { closeAll(); }

// Children go before their parents: the request was opened from the connection, and the connection
// from the internet handle.
void HttpConnection::Response::closeAll() noexcept {
    request_.close();
    connection_.close();
    internet_.close();
}

// The handles are copied and then reset in `other`, so just one of the two objects closes them.
// The byte count and the postponed error move along, which lets reading continue in the new object
// where it stopped.
HttpConnection::Response::Response(Response&& other) noexcept
    : internet_(other.internet_),
      connection_(other.connection_),
      request_(other.request_),
      listener_(other.listener_),
      expectsBody_(other.expectsBody_),
      bodyRead_(other.bodyRead_),
      deferredError_(other.deferredError_),
      progressBase_(other.progressBase_),
      progressTotal_(other.progressTotal_) {
    other.internet_ = other.connection_ = other.request_ = Handle{};
    other.listener_ = nullptr;
}

HttpConnection::Response& HttpConnection::Response::operator=(Response&& other) noexcept {
    // Without this test a self-assignment would close the handles it is about to keep.
    if (this != &other) {
        closeAll();
        internet_ = other.internet_;
        connection_ = other.connection_;
        request_ = other.request_;
        listener_ = other.listener_;
        expectsBody_ = other.expectsBody_;
        bodyRead_ = other.bodyRead_;
        deferredError_ = other.deferredError_;
        progressBase_ = other.progressBase_;
        progressTotal_ = other.progressTotal_;
        other.internet_ = other.connection_ = other.request_ = Handle{};
        other.listener_ = nullptr;
    }
    return *this;
}

std::int32_t HttpConnection::Response::getIntHeaderValue(std::uint32_t queryId) const {
    DWORD value = 0;
    DWORD length = sizeof(value);
    if (!HttpQueryInfoA(request_.handle, queryId | HTTP_QUERY_FLAG_NUMBER, &value, &length, nullptr))
        return -1;
    if (length != sizeof(value)) {
        LOG_ERROR("getHeaderValue(" << queryId << ") returned unexpected size: " << length);
        return -1;
    }
    return static_cast<std::int32_t>(value);
}

bool HttpConnection::Response::getHeaderValue(std::uint32_t queryId, std::vector<char>& buffer,
                                              const char* name) const {
    // For a custom header the buffer works both ways: WinINet reads the name from it, with its
    // terminating zero, and writes the value over it.
    if (name) {
        const std::size_t nameSize = std::strlen(name) + 1;
        if (buffer.size() < nameSize) buffer.resize(nameSize);
        std::copy(name, name + nameSize, buffer.begin());
    }
    if (buffer.empty()) buffer.resize(1);
    // The buffer may be asked for twice: WinINet overwrites the custom header's name it expects there.
    const std::vector<char> query(buffer);
    DWORD length = static_cast<DWORD>(buffer.size());
    BOOL found = HttpQueryInfoA(request_.handle, queryId, buffer.data(), &length, nullptr);
    if (!found && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        buffer = query;
        // The name was restored for the second try, so the buffer must not shrink below it, even
        // if the value is shorter than the name.
        buffer.resize(std::max<std::size_t>(length, query.size()));
        length = static_cast<DWORD>(buffer.size());
        found = HttpQueryInfoA(request_.handle, queryId, buffer.data(), &length, nullptr);
    }
    if (!found) {
        // Saved first, because building the log text could change the thread's last error.
        const std::uint32_t code = lastError();
        LOG_ERROR("Cannot get header value (" << queryId
                                              << (name ? std::string(", name=") + name : std::string())
                                              << "): " << describeSystemError(code, wininetModule()));
        return false;
    }
    buffer.resize(length);
    return true;
}

// Read as text because WinINet's numeric query fills only 32 bits: a length of 5,000,000,000 does
// not fit there.
std::int64_t HttpConnection::Response::contentLength() const {
    return http::parseLength(headerText(static_cast<HINTERNET>(request_.handle), HTTP_QUERY_CONTENT_LENGTH));
}

bool HttpConnection::Response::contentRange(std::int64_t& first, std::int64_t& completeLength) const {
    if (statusCode() != 206) return false;
    // The parser also yields the range's last byte, which callers are not given.
    std::int64_t last = -1;
    return http::parseContentRange(
        headerText(static_cast<HINTERNET>(request_.handle), HTTP_QUERY_CONTENT_RANGE), first, last,
        completeLength);
}

bool HttpConnection::Response::acceptsRanges() const {
    return headerText(static_cast<HINTERNET>(request_.handle), HTTP_QUERY_ACCEPT_RANGES) == "bytes";
}

std::string HttpConnection::Response::finalUrl() const {
    std::vector<char> buffer(2048);
    DWORD length = static_cast<DWORD>(buffer.size());
    if (!InternetQueryOptionA(request_.handle, INTERNET_OPTION_URL, buffer.data(), &length)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::string();
        buffer.resize(length + 1);
        length = static_cast<DWORD>(buffer.size());
        if (!InternetQueryOptionA(request_.handle, INTERNET_OPTION_URL, buffer.data(), &length))
            return std::string();
    }
    // Stops at the first zero byte, so a length that counts the terminator does not carry it into
    // the string.
    return std::string(buffer.data(), std::min<std::size_t>(length, std::strlen(buffer.data())));
}

// A header that is present but empty answers "", not the default. A missing one gives the default
// but still leaves an ERROR line in the log, written by the overload used here.
std::string HttpConnection::Response::getHeaderValue(const std::string& name,
                                                     const std::string& defaultValue) const {
    std::vector<char> buffer(name.size());
    if (!getHeaderValue(kQueryCustom, buffer, name.c_str())) return defaultValue;
    return std::string(buffer.begin(), buffer.end());
}

std::uint32_t HttpConnection::Response::readContent(void* buffer, std::uint32_t capacity) {
    // The postponed error is never cleared, so once a read has failed this way each later read
    // throws as well.
    if (deferredError_ != 0) {
        throwNetworkError(kErrorReadFile, "InternetReadFile failed", deferredError_, MRX_HERE);
    }
    DWORD read = 0;
    if (!InternetReadFile(request_.handle, buffer, capacity, &read)) {
        const std::uint32_t code = lastError();
        // This system's WinINet fills the buffer as far as the bytes came before a receive timeout and
        // says how far; dropping them would make the retry ask for them again.
        if (read == 0 || read > capacity || code == 0) {
            throwNetworkError(kErrorReadFile, "InternetReadFile failed", code, MRX_HERE);
        }
        deferredError_ = code;
    }
    bodyRead_ += read;
    // A read of 0 bytes means the end only if there was room for more, hence the capacity test.
    // With 1000 bytes declared and 600 received, the end is reported as an aborted connection;
    // with no declared length there is nothing to compare.
    if (read == 0 && capacity > 0 && expectsBody_) {
        const std::int64_t declared = contentLength();
        if (declared > 0 && bodyRead_ < declared) {
            throwNetworkError(kErrorReadFile, "InternetReadFile failed", ERROR_INTERNET_CONNECTION_ABORTED,
                              MRX_HERE);
        }
    }
    return read;
}

void HttpConnection::Response::report(std::int64_t bytesSoFar) {
    if (!listener_) return;
    // With a base of 1000 and a total of 5000 set by setProgressBase, 200 bytes of this body are
    // reported as 1200 of 5000.
    const std::int64_t total = progressTotal_ >= 0 ? progressTotal_ : contentLength();
    listener_->progress(clampToInt32(progressBase_ + bytesSoFar), total < 0 ? -1 : clampToInt32(total));
}

void HttpConnection::Response::saveToBuffer(std::vector<char>& content) {
    const std::int64_t length = contentLength();
    // An oversized declared length is refused before any of the body is read.
    if (length > kMaxContentSize) throw makeMrxError(content_is_too_big(length), MRX_HERE);
    // The spare 1024 bytes spare a declared body any regrowth. For 5000 bytes the buffer has 6024;
    // after the last byte 1024 remain, above the 1000 tested below, and the final read still has
    // room to report the end.
    content.assign(length < 0 ? 65536 : static_cast<std::size_t>(length) + 1024, 0);
    std::size_t total = 0;
    for (;;) {
        const std::uint32_t read =
            readContent(content.data() + total, static_cast<std::uint32_t>(content.size() - total));
        if (read == 0) {
            content.resize(total);
            return;
        }
        total += read;
        // Catches bodies with no declared length, or with more data than declared. Exactly
        // 1,048,576 bytes pass; one more throws.
        if (total > static_cast<std::size_t>(kMaxContentSize))
            throw makeMrxError(content_is_too_big(-1), MRX_HERE);
        report(static_cast<std::int64_t>(total));
        // Keeps room free, because a read with capacity 0 would return 0 and look like the end of
        // the body. Example: 65,000 bytes in a buffer of 65,536 leave 536, so it grows to 81,384.
        if (content.size() - total < 1000) content.resize(total + 16384);
    }
}

std::string HttpConnection::Response::saveToString() {
    std::vector<char> content;
    saveToBuffer(content);
    return std::string(content.begin(), content.end());
}

void HttpConnection::Response::saveToFile(const std::string& targetPath) {
    const std::string directory = FileUtils::dirName(targetPath);
    FileUtils::createDirectory(directory);
    // Created in the target's own folder, so that the final move does not have to cross to another
    // volume.
    const std::string temporary = FileUtils::createTempFile(directory, "mrx", ".tmp");
    TemporaryFileGuard guard(temporary);

    // Declared after the guard and therefore destroyed before it: on an exception the file is
    // closed first. It is opened without sharing, so it could not be deleted while still open.
    FileHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        MRX_THROW_OBJECT(SysError("CreateFile(" + temporary + ") failed", lastError()));
    }
    std::vector<char> chunk(65536);
    std::int64_t total = 0;
    for (;;) {
        const std::uint32_t read = readContent(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
        if (read == 0) break;
        DWORD written = 0;
        // A short write counts as a failure too, since it would leave a gap in the file.
        if (!WriteFile(file.get(), chunk.data(), read, &written, nullptr) || written != read) {
            MRX_THROW_OBJECT(SysError("WriteFile(" + temporary + ") failed", lastError()));
        }
        total += read;
        // Reported after the write, so the count covers only bytes already written. A listener
        // that throws ends the download, and the guard removes the partial file.
        report(total);
    }
    // The handle shares nothing, so the file has to be closed before it can be moved.
    file.close();
    FileUtils::moveFile(targetPath, temporary);
    // Only after the move has succeeded; if moveFile throws, the guard still deletes the temporary
    // file.
    guard.dismiss();
}
