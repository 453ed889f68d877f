#include "HttpTransport.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>

#include "files/FileUtils.h"
#include "online/files/InstallerFiles.h"
#include "errors/HandleClosers.h"
#include "net/HttpConnection.h"
#include "IncomingFile.h"
#include "ReadSize.h"
#include "xml/InstallerConfigXml.h"
#include "net/NetUtils.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "address/AddressForLog.h"
#include "log/Logger.h"

namespace {

constexpr int kRangeNotSatisfiable = 416;
// A package decoded as it arrives reads at most this much at a time, on each connection: the decoder
// sets its pace, which larger reads do not change, and its transfer shares the memory with it.
constexpr std::size_t kDecodedRead = 1 << 18;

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
        bool firstPiece = true;
        try {
            fetchInto(url, localPath, listener, partial, firstPiece);
        } catch (const HttpConnection::http_error& error) {
            if (error.status() != kRangeNotSatisfiable) throw;
            if (partial.bytes > 0) {
                // The part on disk no longer fits what the server has: start over at once.
                LOG_INFO("Range refused for " << address::withoutCredentials(url) << "; starting over");
                firstPiece = true;
            } else if (firstPiece) {
                // An empty file has no first piece to give: it is asked for without a range.
                firstPiece = false;
            } else {
                throw;
            }
            partial.bytes = 0;
            fetchInto(url, localPath, listener, partial, firstPiece);
        }
    });
}

void HttpTransport::fetchInto(const std::string& url, const std::string& localPath,
                              TransferListener& listener, PartialFile& partial, bool& firstPiece) {
    if (!partial.incoming) {
        const std::string directory = FileUtils::dirName(localPath);
        FileUtils::createDirectory(directory);
        partial.incoming = IncomingFile::create(directory, partial.decodeWhileArriving);
        partial.temporaryPath = partial.incoming->path();
        partial.bytes = 0;
    }
    IncomingFile& file = *partial.incoming;
    ListenerBridge bridge(listener);
    // A file that may be split is asked for in a first piece of closed range, from the bytes kept on: an
    // answer that runs on to the end of the file could not be left early for pieces over other
    // connections.
    const bool splitting = segmenting_.threshold > 0 && segmenting_.connections > 1;
    firstPiece = firstPiece && splitting;
    const std::int64_t from = partial.bytes;
    // An earlier attempt in pieces may have left bytes past its gap; an attempt in pieces leaves them
    // out, the first piece ending where they begin. Only one that goes on from the very bytes the digest
    // holds: one that starts over writes the file anew.
    ByteRanges kept = file.aheadRanges();
    if (!firstPiece || from != file.frontier()) kept.clear();
    std::int64_t leadLength = std::max<std::int64_t>(
        1,
        partial.decodeWhileArriving ? segmenting_.probe : std::min(segmenting_.piece, segmenting_.threshold));
    if (!kept.empty()) leadLength = std::min(leadLength, kept.front().first - from);
    HttpConnection connection(url);
    connection.setAllowPlainHttp(true);
    if (firstPiece) {
        connection.setRange(from, from + leadLength - 1);
    } else {
        connection.setRangeStart(from);
    }
    HttpConnection::Response response = HttpConnection::connect(connection, true);
    // Packages may come from wherever the address leads (their digests guard them), but where that
    // was is on record.
    const std::string answered = response.finalUrl();
    LOG_INFO("Downloading " << address::withoutCredentials(url) << " from "
                            << address::withoutCredentials(answered));
    // Further requests for the file go where the first one was answered.
    const std::string& source = answered.empty() ? url : answered;

    std::int64_t first = -1, complete = -1;
    bool piecewise = false;  // the answer holds the first piece, and the server answers ranges
    const int status = response.statusCode();
    const bool asAsked = status == 206 && response.contentRange(first, complete) && first == from;
    if (firstPiece && status == 206 && !(asAsked && complete >= 0)) {
        // The bytes kept no longer fit what the server has.
        if (from > 0 && first != from && complete >= 0) {
            partial.bytes = 0;
            throwUnexpectedRange();
        }
        // A first piece that does not say how long the file is cannot be followed by others: the rest
        // is asked for again as one stream.
        LOG_INFO(
            "The first piece's answer does not name the file's length; asking for the rest as one stream");
        { HttpConnection::Response dropped = std::move(response); }
        firstPiece = false;
        fetchInto(url, localPath, listener, partial, firstPiece);
        return;
    }
    if (asAsked && (from > 0 || firstPiece)) {
        if (from > 0) LOG_INFO("Resuming at byte " << from);
        piecewise = firstPiece;
    } else if (from > 0 && status == 206) {
        partial.bytes = 0;
        throwUnexpectedRange();
    } else {
        if (from > 0) LOG_INFO("The server sends the whole file again; starting over");
        partial.bytes = 0;
        complete = response.contentLength();
    }
    // The first piece ends where its answer does, also when the server gave more or less than asked.
    const std::int64_t leadEnd = !piecewise ? complete
                                 : response.contentLength() >= 0
                                     ? std::min(from + response.contentLength(), complete)
                                     : std::min(from + leadLength, complete);
    // A resumed file goes on from the bytes kept; its digest already holds them, unless a split
    // attempt left some unhashed, which are then read once, here, before the rest arrives. Bytes past
    // a gap stay only for an attempt in pieces that writes none of them again: the digest reads them
    // back from the file.
    if (!piecewise || (!kept.empty() && (kept.back().second > complete || leadEnd > kept.front().first))) {
        kept.clear();
    }
    if (kept.empty()) {
        file.cutTo(partial.bytes);
    } else {
        file.placeAt(partial.bytes);
    }
    file.hashUpTo(partial.bytes);
    const bool splittable = piecewise && complete >= segmenting_.threshold;

    const auto arrived = [&](std::int64_t length) {
        partial.arrived = file.arrive(localPath, length);
        partial.incoming.reset();
        partial.temporaryPath.clear();
        partial.bytes = 0;
    };
    // The bytes from `from` on in pieces over several connections, `lead` streaming the first of them.
    const auto split = [&](HttpConnection::Response* lead, std::int64_t from) {
        Segmenting pieces = segmenting_;
        if (partial.decodeWhileArriving) pieces.largestRead = kDecodedRead;
        std::int64_t written = from;
        try {
            fetchPieces(source, lead, from, leadEnd, file.handle(), complete, kept, pieces, bridge, written,
                        [&](std::int64_t offset, const char* data, std::uint32_t size) {
                            file.written(offset, data, size);
                        });
        } catch (...) {
            partial.bytes = written;
            throw;
        }
        arrived(complete);
    };
    // One answer's body appended to the file, up to its end.
    const auto stream = [&](HttpConnection::Response& body) {
        body.setListener(&bridge);
        body.setProgressBase(partial.bytes, complete);
        body.report(0);
        std::vector<char> chunk;
        ReadSize size(partial.decodeWhileArriving ? kDecodedRead : ReadSize::kLargest);
        std::int64_t received = 0;
        for (;;) {
            // Whole chunks: this system's reads are several times slower in small pieces. A connection
            // that goes quiet hands over what it had received (see readContent), so the retry goes on
            // from exactly the next byte.
            if (chunk.size() < size.next()) chunk.resize(size.next());
            const auto started = std::chrono::steady_clock::now();
            const std::uint32_t read =
                body.readContent(chunk.data(), static_cast<std::uint32_t>(size.next()));
            if (read == 0) break;
            size.took(read, std::chrono::steady_clock::now() - started);
            file.append(chunk.data(), read);
            partial.bytes += read;
            received += read;
            body.report(received);
        }
    };
    if (splittable && !partial.decodeWhileArriving) {
        split(&response, from);
        return;
    }
    const auto streamStarted = std::chrono::steady_clock::now();
    const auto decoderWaitedBefore = file.decodingWaited();
    stream(response);
    if (piecewise && partial.bytes == leadEnd && leadEnd < complete) {
        // Read to its end, the first answer lets its connection go back to be used again.
        { HttpConnection::Response finished = std::move(response); }
        const auto waited = file.decodingWaited() - decoderWaitedBefore;
        const auto streamed = std::chrono::steady_clock::now() - streamStarted;
        if (splittable && partial.decodeWhileArriving && waited * 2 > streamed) {
            LOG_INFO("The un-compression waits for this connection; the rest comes over several");
            split(nullptr, partial.bytes);
            return;
        }
        // The rest as one stream in order, as fast as the decoder takes it, from the bytes without a
        // gap: those kept further on would be written over while the digest reads them.
        if (!kept.empty()) {
            partial.bytes = file.frontier();
            file.cutTo(partial.bytes);
        }
    }
    // The rest of a file whose server answers ranges, as one stream: an open range, since its answer is
    // read to the end of the file and never left early (see SegmentedFetch.h). An answer may end,
    // properly, before the file does (some caches answer a range with less): its bytes stay, and the rest
    // is asked for again, as long as each answer brings some.
    if (status == 206 && complete >= 0) {
        while (partial.bytes < complete) {
            { HttpConnection::Response finished = std::move(response); }
            const std::int64_t before = partial.bytes;
            response = connectRange(source, partial.bytes, -1, complete);
            stream(response);
            if (partial.bytes == before) break;
        }
    }
    if (complete >= 0 && partial.bytes != complete) {
        throw makeMrxError(
            HttpConnection::network_error(HttpConnection::kErrorReadFile, "InternetReadFile failed",
                                          ERROR_INTERNET_CONNECTION_ABORTED),
            MRX_HERE);
    }
    arrived(partial.bytes);
}

void HttpTransport::discardPartial(PartialFile& partial) noexcept {
    if (partial.incoming) {
        partial.incoming->discard();
    } else if (!partial.temporaryPath.empty() && MayDeleteInUserFolder(partial.temporaryPath)) {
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
