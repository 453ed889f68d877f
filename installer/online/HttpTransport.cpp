#include "HttpTransport.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>

#include "FileUtils.h"
#include "HandleClosers.h"
#include "HttpConnection.h"
#include "InstallerConfigXml.h"
#include "NetUtils.h"
#include "SysError.h"
#include "errors/MrxError.h"
#include "address/AddressForLog.h"
#include "log/Logger.h"

namespace {

constexpr int kRangeNotSatisfiable = 416;

// The configuration document decides what reaches the Windows Installer: it is taken only from HTTPS
// addresses of the maker's domains, also when the address given redirects.
bool isAcceptableDocumentRedirect(const std::string& url) {
    return url.rfind("https://", 0) == 0 && NetUtils::isAllowedDomain(url);
}

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~FileHandle() { close(); }
    FileHandle(FileHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const noexcept { return handle_; }
    void close() noexcept {
        closeHANDLE(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_;
};

// The partial file opened for writing at byte `offset`, anything after it cut off.
FileHandle openAt(const std::string& path, std::int64_t offset) {
    FileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        MRX_THROW_OBJECT(SysError("CreateFile(" + path + ") failed", GetLastError()));
    }
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) {
        MRX_THROW_OBJECT(SysError("SetEndOfFile(" + path + ") failed", GetLastError()));
    }
    return file;
}

class ListenerBridge : public HttpConnection::ProgressListener {
  public:
    explicit ListenerBridge(TransferListener& listener) : listener_(listener) {}
    void progress(std::int32_t done, std::int32_t total) override { listener_.progress(done, total); }

  private:
    TransferListener& listener_;
};

template <class Transfer>
auto translated(Transfer&& transfer) -> decltype(transfer()) {
    try {
        return transfer();
    } catch (const HttpConnection::http_error& error) {
        throw TransferError(error.what(), error.errorId(), error.status());
    } catch (const HttpConnection::network_error& error) {
        throw TransferError(error.what(), error.errorId(), static_cast<int>(error.errorCode()));
    } catch (const HttpConnection::exception& error) {
        throw TransferError(error.what(), error.errorId(), 0);
    }
}

}  // namespace

std::string HttpTransport::fetchText(const std::string& url) {
    return translated([&] {
        HttpConnection connection(url);
        connection.setAllowPlainHttp(false);
        connection.setRedirectCheck(&isAcceptableDocumentRedirect);
        return HttpConnection::connect(connection, true).saveToString();
    });
}

void HttpTransport::probeSize(const std::string& url, TransferListener& listener) {
    translated([&] {
        ListenerBridge bridge(listener);
        HttpConnection connection(url);
        connection.setAllowPlainHttp(true);
        connection.setMethod(HttpConnection::kHead);
        connection.setListener(&bridge);
        HttpConnection::connect(connection, true);
    });
}

void HttpTransport::fetchFile(const std::string& url, const std::string& localPath,
                              TransferListener& listener, PartialFile& partial) {
    translated([&] {
        try {
            fetchInto(url, localPath, listener, partial);
        } catch (const HttpConnection::http_error& error) {
            // The part on disk no longer fits what the server has: start over at once.
            if (error.status() != kRangeNotSatisfiable || partial.bytes == 0) throw;
            LOG_INFO("Range refused for " << address::withoutCredentials(url) << "; starting over");
            partial.bytes = 0;
            fetchInto(url, localPath, listener, partial);
        }
    });
}

void HttpTransport::fetchInto(const std::string& url, const std::string& localPath,
                              TransferListener& listener, PartialFile& partial) {
    if (partial.temporaryPath.empty()) {
        const std::string directory = FileUtils::dirName(localPath);
        FileUtils::createDirectory(directory);
        partial.temporaryPath = FileUtils::createTempFile(directory, "mrx", ".tmp");
        partial.bytes = 0;
    }
    ListenerBridge bridge(listener);
    HttpConnection connection(url);
    connection.setAllowPlainHttp(true);
    connection.setRangeStart(partial.bytes);
    HttpConnection::Response response = HttpConnection::connect(connection, true);
    // Packages may come from wherever the address leads (their digests guard them), but where that
    // was is on record.
    LOG_INFO("Downloading " << address::withoutCredentials(url) << " from "
                            << address::withoutCredentials(response.finalUrl()));

    std::int64_t first = 0, complete = -1;
    if (partial.bytes > 0 && response.contentRange(first, complete) && first == partial.bytes) {
        LOG_INFO("Resuming at byte " << partial.bytes);
    } else if (partial.bytes > 0 && response.statusCode() == 206) {
        partial.bytes = 0;
        throw makeMrxError(
            HttpConnection::network_error(HttpConnection::kErrorReadFile, "Unexpected range in the answer",
                                          ERROR_INTERNET_INVALID_OPERATION),
            MRX_HERE);
    } else {
        if (partial.bytes > 0) LOG_INFO("The server sends the whole file again; starting over");
        partial.bytes = 0;
        complete = response.contentLength();
    }
    FileHandle file = openAt(partial.temporaryPath, partial.bytes);
    if (partial.bytes == 0 && segmenting_.threshold > 0 && segmenting_.connections > 1 &&
        complete >= segmenting_.threshold && response.acceptsRanges()) {
        const std::string answered = response.finalUrl();
        std::int64_t written = 0;
        try {
            fetchSegments(answered.empty() ? url : answered, response, file.get(), complete,
                          segmenting_.connections, bridge, written);
        } catch (...) {
            partial.bytes = written;
            throw;
        }
        partial.bytes = written;
        file.close();
        FileUtils::moveFile(localPath, partial.temporaryPath);
        partial = PartialFile{};
        return;
    }
    response.setListener(&bridge);
    response.setProgressBase(partial.bytes, complete);
    response.report(0);

    std::vector<char> chunk(65536);
    std::int64_t received = 0;
    for (;;) {
        // Whole chunks: this system's reads are several times slower in small pieces. A connection that
        // goes quiet loses the chunk it was filling; the chunks before it stay for the retry.
        const std::uint32_t read =
            response.readContent(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
        if (read == 0) break;
        DWORD written = 0;
        if (!WriteFile(file.get(), chunk.data(), read, &written, nullptr) || written != read) {
            MRX_THROW_OBJECT(SysError("WriteFile(" + partial.temporaryPath + ") failed", GetLastError()));
        }
        partial.bytes += read;
        received += read;
        response.report(received);
    }
    if (complete >= 0 && partial.bytes != complete) {
        throw makeMrxError(
            HttpConnection::network_error(HttpConnection::kErrorReadFile, "InternetReadFile failed",
                                          ERROR_INTERNET_CONNECTION_ABORTED),
            MRX_HERE);
    }
    file.close();
    FileUtils::moveFile(localPath, partial.temporaryPath);
    partial = PartialFile{};
}

void HttpTransport::discardPartial(PartialFile& partial) noexcept {
    if (!partial.temporaryPath.empty()) FileUtils::deleteFile(partial.temporaryPath, false);
    partial = PartialFile{};
}

online::InstallerConfig parseInstallerConfig(const std::string& text, const online::UiLocale& locale) {
    const InstallerConfigXml document(text, locale.tag);
    online::InstallerConfig config;
    config.msiUrl = document.msiUrl();
    config.onlineOptions = document.onlineOptions();
    config.postStatus = document.postStatus();
    config.countryLookup = document.countryLookup();
    config.sponsorPreference = document.sponsorPreference();
    config.sponsorInfo = document.sponsorInfo();
    config.ignoreNbi = document.ignoreNbi();
    return config;
}
