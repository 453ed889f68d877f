#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// One HTTP request over WinINet. An HttpConnection is a plain value describing the request; connect()
// performs it and hands back a Response that owns the WinINet handles. Proxy, cookies, TLS trust and
// redirects are followed by connect itself (at most kMaxRedirects), each through the redirect check when set.
// Every request has connect, send and receive timeouts, so that a peer that goes quiet fails the
// request instead of holding it. No retries happen here.
// This header includes no WinINet header, so that it may sit beside winhttp.h.
//
// A connection and its response belong to one thread at a time; separate connections may run at once
// on separate threads. The listener is called on the thread that reads.
class HttpConnection {
  public:
    enum Method : int { kGet = 0, kPost = 1, kHead = 2 };

    // Error ids of the exceptions below.
    static constexpr int kErrorInvalidUrl = 701;  // scheme not http/https, plain HTTP or a redirect refused
    static constexpr int kErrorCrackUrl = 702;
    static constexpr int kErrorInternetOpen = 703;
    static constexpr int kErrorInternetConnect = 704;
    static constexpr int kErrorOpenRequest = 706;
    static constexpr int kErrorSendRequest = 708;
    static constexpr int kErrorReadFile = 713;
    static constexpr int kErrorStatusCode = 716;
    static constexpr int kErrorHttpStatus = 721;
    static constexpr int kErrorContentTooBig = 725;

    // The in-memory read limit of Response::saveToBuffer: 1 MiB.
    static constexpr std::int32_t kMaxContentSize = 1048576;
    static constexpr const char* kDefaultUserAgent = "quill_installer";

    // Receives the bytes read so far and the total (the content length, -1 when unknown): once right
    // after connecting with 0, then after every chunk read by saveToBuffer/saveToFile. Not owned.
    class ProgressListener {
      public:
        virtual ~ProgressListener() = default;
        virtual void progress(std::int32_t bytesSoFar, std::int32_t totalBytes) = 0;
    };

    // Base of this component's failures; every one is thrown as MrxError<...>.
    class exception : public std::runtime_error {
      public:
        exception(int errorId, const std::string& message) : std::runtime_error(message), errorId_(errorId) {}
        int errorId() const noexcept { return errorId_; }

      private:
        int errorId_;
    };

    // A failed WinINet call: "<context>: system error <code> (<text>)", the text taken from wininet's
    // message table first, then the system's.
    class network_error : public exception {
      public:
        network_error(int errorId, const std::string& context, std::uint32_t errorCode);
        std::uint32_t errorCode() const noexcept { return errorCode_; }

      private:
        std::uint32_t errorCode_;
    };

    // A final status other than 200 on a checked request: "Http error, status: <status>".
    class http_error : public exception {
      public:
        explicit http_error(int status);
        int status() const noexcept { return status_; }

      private:
        int status_;
    };

    // 403 whose status text contains "Export Denied".
    class export_compliance_error : public http_error {
      public:
        export_compliance_error() : http_error(403) {}
    };

    // A body over kMaxContentSize read into memory; size -1 when it was not declared.
    class content_is_too_big : public exception {
      public:
        explicit content_is_too_big(std::int64_t size);
        std::int64_t size() const noexcept { return size_; }

      private:
        std::int64_t size_;
    };

    // Whether a redirect's target may be followed; see setRedirectCheck.
    using RedirectCheck = std::function<bool(const std::string& url)>;

    // The answer to one request. Owns the internet, connection and request handles and closes them in
    // that reverse order when destroyed (a failed close is logged). Moved, never copied.
    class Response {
      public:
        ~Response();
        Response(Response&& other) noexcept;
        Response& operator=(Response&& other) noexcept;
        Response(const Response&) = delete;
        Response& operator=(const Response&) = delete;

        // The header as a number (WinINet query id, the number flag is added), -1 when it is missing or
        // came back with an unexpected size. Ids used: 19 status code, 5 content length. Never throws.
        std::int32_t getIntHeaderValue(std::uint32_t queryId) const;
        // Fills `buffer` with the header's bytes (no terminating zero) and answers whether it was found.
        // With a name, the custom header of that name is asked for (query id 65535). Failures are
        // logged at ERROR and answer false; never throws.
        bool getHeaderValue(std::uint32_t queryId, std::vector<char>& buffer,
                            const char* name = nullptr) const;
        // The value of the custom header `name`, or `defaultValue` when there is none.
        std::string getHeaderValue(const std::string& name, const std::string& defaultValue) const;

        std::int32_t statusCode() const { return getIntHeaderValue(kQueryStatusCode); }
        // The declared Content-Length as a 64-bit number (a length of 2 GiB or more does not wrap), -1
        // when it is absent or not a decimal number.
        std::int64_t contentLength() const;
        // For a 206 answer, the first byte and the whole resource's length its Content-Range names
        // (length -1 when given as "*"); false for any other answer or a Content-Range that does not
        // read as "bytes <first>-<last>/<length>".
        bool contentRange(std::int64_t& first, std::int64_t& completeLength) const;
        // Whether the answer says "Accept-Ranges: bytes".
        bool acceptsRanges() const;
        // The address that answered: the requested one, or where the redirects led. "" when the
        // system cannot tell.
        std::string finalUrl() const;

        // One read of at most `capacity` bytes; answers the count, 0 at the end of the body. Throws
        // network_error 713, also when the body ends before its declared length (a connection cut off
        // early can look like a proper end to WinINet). A read that fails after some bytes came (a
        // receive timeout in the middle of the buffer) answers those bytes, and the next read throws
        // its failure, so that a retry can go on from exactly the next byte.
        std::uint32_t readContent(void* buffer, std::uint32_t capacity);
        // The whole body into memory (replacing `content`). Throws content_is_too_big when the
        // declared length or the bytes read exceed 1 MiB, network_error 713 for a failed read, and
        // whatever the listener throws.
        void saveToBuffer(std::vector<char>& content);
        std::string saveToString();
        // Streams the whole body into a new temporary file "mrx*.tmp" beside `targetPath` (its folder
        // is created), then moves it onto the target, replacing an existing file. No size limit. On
        // any failure the temporary file is removed and the target is left as it was. Throws as
        // readContent does, SysError for file trouble, and whatever the listener throws.
        void saveToFile(const std::string& targetPath);
        // The listener's view of this body: bytes before it (a resumed transfer's offset) are added to
        // every count, and `total` replaces the declared length (-1 keeps it).
        void setProgressBase(std::int64_t before, std::int64_t total) noexcept {
            progressBase_ = before;
            progressTotal_ = total;
        }
        // The listener of the reads from here on (not owned; null for none).
        void setListener(ProgressListener* listener) noexcept { listener_ = listener; }
        // Reports bytes read so far of this body to the listener, as saveToFile does after a chunk.
        void report(std::int64_t bytesSoFar);

        static constexpr std::uint32_t kQueryContentLength = 5;
        static constexpr std::uint32_t kQueryStatusCode = 19;
        static constexpr std::uint32_t kQueryStatusText = 20;
        static constexpr std::uint32_t kQueryCustom = 65535;

      private:
        friend class HttpConnection;

        // One WinINet handle with its owned flag.
        struct Handle {
            void* handle = nullptr;
            bool owned = false;
            void close() noexcept;
        };

        Response(void* internet, void* connection, void* request, ProgressListener* listener,
                 bool expectsBody) noexcept;
        void closeAll() noexcept;

        Handle internet_;
        Handle connection_;
        Handle request_;
        ProgressListener* listener_ = nullptr;
        bool expectsBody_ = true;
        std::int64_t bodyRead_ = 0;
        std::uint32_t deferredError_ = 0;  // a failed read's error, thrown by the next read
        std::int64_t progressBase_ = 0;
        std::int64_t progressTotal_ = -1;
    };

    // Timeouts of one request in milliseconds: connecting, sending the request and waiting for any
    // byte of the answer. 0 leaves WinINet's own value.
    struct Timeouts {
        std::uint32_t connect = 0;
        std::uint32_t send = 0;
        std::uint32_t receive = 0;
        // The build's values (every request gets them unless told otherwise).
        static Timeouts defaults();
    };

    explicit HttpConnection(std::string url) : url_(std::move(url)) {}

    const std::string& url() const noexcept { return url_; }
    bool allowPlainHttp() const noexcept { return allowPlainHttp_; }
    int method() const noexcept { return method_; }
    const std::string& userAgent() const noexcept { return userAgent_; }
    const std::vector<char>& body() const noexcept { return body_; }
    ProgressListener* listener() const noexcept { return listener_; }
    const Timeouts& timeouts() const noexcept { return timeouts_; }
    std::int64_t rangeStart() const noexcept { return rangeStart_; }
    const RedirectCheck& redirectCheck() const noexcept { return redirectCheck_; }

    HttpConnection& setAllowPlainHttp(bool allow) {
        allowPlainHttp_ = allow;
        return *this;
    }
    // 0 GET, 1 POST, 2 HEAD; any other value lets WinINet choose its default verb.
    HttpConnection& setMethod(int method) {
        method_ = method;
        return *this;
    }
    HttpConnection& setUserAgent(std::string userAgent) {
        userAgent_ = std::move(userAgent);
        return *this;
    }
    HttpConnection& setBody(std::vector<char> body) {
        body_ = std::move(body);
        return *this;
    }
    HttpConnection& setBody(const std::string& body) {
        body_.assign(body.begin(), body.end());
        return *this;
    }
    HttpConnection& setListener(ProgressListener* listener) {
        listener_ = listener;
        return *this;
    }
    HttpConnection& setTimeouts(const Timeouts& timeouts) {
        timeouts_ = timeouts;
        return *this;
    }
    // Above 0, asks for the body from that byte on ("Range: bytes=<start>-"); a checked request then
    // accepts 206 as well as 200 (with 200 the server sends the whole body).
    HttpConnection& setRangeStart(std::int64_t start) {
        rangeStart_ = start;
        return *this;
    }
    // Asks for the bytes from `start` to `last` inclusive ("Range: bytes=<start>-<last>"), 206 accepted.
    HttpConnection& setRange(std::int64_t start, std::int64_t last) {
        rangeStart_ = start;
        rangeLast_ = last;
        return *this;
    }
    std::int64_t rangeLast() const noexcept { return rangeLast_; }
    // When set, each redirect's target (made absolute) is given to the check first and followed only
    // when it answers true. With or without it, at most kMaxRedirects are followed.
    HttpConnection& setRedirectCheck(RedirectCheck check) {
        redirectCheck_ = std::move(check);
        return *this;
    }
    static constexpr int kMaxRedirects = 5;
    // Whether a 407 from the proxy may be answered with a login asked of the user (net::ProxyLogin; only
    // where the process allows asking). On by default; a login already known is given to every request.
    HttpConnection& setAskForProxyLogin(bool ask) {
        askForProxyLogin_ = ask;
        return *this;
    }
    bool asksForProxyLogin() const noexcept { return askForProxyLogin_; }

    // Performs the request. With checkStatus any final status other than 200 (or 206 for a range)
    // throws http_error (or export_compliance_error; a 407 is also logged at ERROR as "Proxy
    // authentication required: " and the address); without it the caller reads the status. A
    // redirect the check refuses throws exception 701 "Redirect to <url> refused", one too many 701
    // "Too many redirects". Every handle opened before a failure is closed before the exception
    // leaves. The URL is logged without its user name and password. Throws the exceptions above.
    static Response connect(const HttpConnection& connection, bool checkStatus);

  private:
    std::string url_;
    bool allowPlainHttp_ = false;
    int method_ = kGet;
    std::string userAgent_ = kDefaultUserAgent;
    std::vector<char> body_;
    ProgressListener* listener_ = nullptr;
    Timeouts timeouts_ = Timeouts::defaults();
    std::int64_t rangeStart_ = 0;
    std::int64_t rangeLast_ = -1;
    RedirectCheck redirectCheck_;
    bool askForProxyLogin_ = true;

    static Response connectOnce(const HttpConnection& connection, const std::string& url);
};
