#pragma once

// The downloader's view of HTTP: one request per call, progress through a listener, failures as
// TransferError with the connection's error id and detail. The product adapts HttpConnection to it;
// tests give it scripted transfers.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "online/Services.h"

// The transport's file while it is being written (its open handle and running digest); only the
// transport knows its type.
class IncomingFile;

class TransferListener {
  public:
    virtual ~TransferListener() = default;
    // done and total bytes (total -1 when unknown). The first call of every transfer comes right after
    // connecting, with done 0 and the content length. May throw to end the transfer.
    virtual void progress(std::int32_t done, std::int32_t total) = 0;
};

// A failed transfer. errorId is the connection's error id (0 for failures that have none); detail the
// HTTP status for HTTP errors, the Windows error code for network errors, else 0.
class TransferError : public std::runtime_error {
  public:
    TransferError(const std::string& message, int errorId, int detail)
        : std::runtime_error(message), errorId_(errorId), detail_(detail) {}
    int errorId() const noexcept { return errorId_; }
    int detail() const noexcept { return detail_; }

  private:
    int errorId_;
    int detail_;
};

// What a file's earlier attempts left on disk, so that the next one can resume where they broke off.
// The transport fills it; the downloader keeps it across attempts and has it discarded at the end.
struct PartialFile {
    std::string temporaryPath;  // "" until an attempt created the file
    std::int64_t bytes = 0;     // bytes of the body in it, from the start
    // The file kept open between attempts, so that it is held from its creation on and the bytes
    // already hashed are not read again; none for transports that keep nothing open.
    std::shared_ptr<IncomingFile> incoming;
    // After a success: the file under its local path, held, with the digest of its bytes.
    online::ArrivedFile arrived;
    // Set by the downloader: the file is a package to un-compress as it arrives, where the transport
    // can (it then comes with `arrived`).
    bool decodeWhileArriving = false;
};

class DownloadTransport {
  public:
    virtual ~DownloadTransport() = default;
    // GET into memory (at most 1 MiB), plain HTTP refused. Throws TransferError.
    virtual std::string fetchText(const std::string& url) = 0;
    // HEAD with the status checked; the size reaches the listener's first call. Throws TransferError.
    virtual void probeSize(const std::string& url, TransferListener& listener) = 0;
    // GET with the status checked into `localPath` through a temporary file moved into place when
    // complete. With bytes in `partial`, asks for the rest only and appends it when the server answers
    // with that range, else starts over. On failure the bytes received stay in `partial`; on success
    // it is empty again except for `arrived`, when the transport hashed and held the file (a
    // transport may leave it empty: the checks then read the file). Throws TransferError, or
    // whatever the listener threw.
    virtual void fetchFile(const std::string& url, const std::string& localPath, TransferListener& listener,
                           PartialFile& partial) = 0;
    // Removes what a file's failed attempts left and empties `partial`. Never throws.
    virtual void discardPartial(PartialFile& partial) noexcept = 0;
};
