#include "HttpTransport.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>

#include "FileUtils.h"
#include "HandleClosers.h"
#include "HttpConnection.h"
#include "IncomingFile.h"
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
    if (!partial.incoming) {
        const std::string directory = FileUtils::dirName(localPath);
        FileUtils::createDirectory(directory);
        partial.incoming = IncomingFile::create(directory, partial.decodeWhileArriving);
        partial.temporaryPath = partial.incoming->path();
        partial.bytes = 0;
    }
    IncomingFile& file = *partial.incoming;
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
    // A resumed file goes on from the bytes kept; its digest already holds them, unless a segmented
    // attempt left some unhashed, which are then read once, here, before the rest arrives.
    file.cutTo(partial.bytes);
    file.hashUpTo(partial.bytes);
    const bool splittable = segmenting_.threshold > 0 && segmenting_.connections > 1 &&
                            complete >= segmenting_.threshold && response.acceptsRanges();
    // The bytes from `from` on over several connections, then the file complete.
    const auto split = [&](std::int64_t from) {
        const std::string answered = response.finalUrl();
        std::int64_t written = from;
        try {
            fetchSegments(
                answered.empty() ? url : answered, response, file.handle(), complete, segmenting_.connections,
                bridge, written,
                [&](std::int64_t offset, const char* data, std::uint32_t size) {
                    file.written(offset, data, size);
                },
                from);
        } catch (...) {
            partial.bytes = written;
            throw;
        }
        partial.arrived = file.arrive(localPath, complete);
        partial.incoming.reset();
        partial.temporaryPath.clear();
        partial.bytes = 0;
    };
    if (splittable && partial.bytes == 0 && !partial.decodeWhileArriving) {
        split(0);
        return;
    }
    bool watchDecoder = splittable && partial.decodeWhileArriving;
    const auto streamStarted = std::chrono::steady_clock::now();
    const auto decoderWaitedBefore = file.decodingWaited();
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
        file.append(chunk.data(), read);
        partial.bytes += read;
        received += read;
        response.report(received);
        if (watchDecoder && received >= segmenting_.probe) {
            watchDecoder = false;
            const auto waited = file.decodingWaited() - decoderWaitedBefore;
            const auto streamed = std::chrono::steady_clock::now() - streamStarted;
            if (complete - partial.bytes >= segmenting_.probe && waited * 2 > streamed) {
                LOG_INFO("The un-compression waits for this connection; the rest comes over several");
                split(partial.bytes);
                return;
            }
        }
    }
    if (complete >= 0 && partial.bytes != complete) {
        throw makeMrxError(
            HttpConnection::network_error(HttpConnection::kErrorReadFile, "InternetReadFile failed",
                                          ERROR_INTERNET_CONNECTION_ABORTED),
            MRX_HERE);
    }
    partial.arrived = file.arrive(localPath, partial.bytes);
    partial.incoming.reset();
    partial.temporaryPath.clear();
    partial.bytes = 0;
}

void HttpTransport::discardPartial(PartialFile& partial) noexcept {
    if (partial.incoming) {
        partial.incoming->discard();
    } else if (!partial.temporaryPath.empty()) {
        FileUtils::deleteFile(partial.temporaryPath, false);
    }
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
