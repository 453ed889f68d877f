// transfer_file URL PATH: one file fetched the way the installer fetches its packages, with its HTTP
// transport and the product's segmenting (a file of 16 MiB and more in pieces over 4 connections where
// the server answers ranges), so that a scenario can show what another web server sees of that.
// Prints "bytes=<size> sha256=<digest>"; exit 0 when the file arrived, 1 on a failure (described on the
// standard error stream), 2 for wrong arguments.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "online/downloader/DownloadTransport.h"
#include "online/downloader/HttpTransport.h"

namespace {

class Quiet : public TransferListener {
  public:
    void progress(std::int32_t, std::int32_t) override {}
};

long long fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: transfer_file URL PATH\n");
        return 2;
    }
    HttpTransport transport;
    Quiet listener;
    PartialFile partial;
    try {
        transport.fetchFile(argv[1], argv[2], listener, partial);
    } catch (const TransferError& error) {
        std::fprintf(stderr, "%s (error id %d, detail %d)\n", error.what(), error.errorId(), error.detail());
        transport.discardPartial(partial);
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        transport.discardPartial(partial);
        return 1;
    }
    const std::string digest = partial.arrived.sha256;
    partial = PartialFile{};
    std::printf("bytes=%lld sha256=%s\n", fileSize(argv[2]), digest.c_str());
    return 0;
}
