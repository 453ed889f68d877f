// Downloads the named files of a distribution site with the installer's own downloader and HTTP
// transport, and says how long it took, measured inside the process (Wine's start-up not counted).
//
//   bench_download CONFIG_URL DIR [--capacity K] [--connections C] NAME...
//
// CONFIG_URL is the site's configuration document; each NAME is fetched from its "msi-url" into DIR.
// K is the pool's size; 0 (the default) lets the downloader take its own. C is the number of connections
// per file the transport may use for files of 1 MiB and more where the site answers ranges (default 1). No
// progress callback is given, so, as in a silent run, no size probes are made. Prints one line:
//   files=<n> bytes=<sum of sizes> capacity=<k> seconds=<all> config_seconds=<document> files_seconds=<files>
// where files_seconds runs from the first file transfer's start to the last one's end. Exit 0 when
// every file arrived, 1 on a failure (described on stderr), 2 for wrong arguments.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "online/downloader/HttpTransport.h"
#include "online/downloader/InstallerDownloader.h"

#include "BenchClock.h"

namespace {

using bench::now;

// Passes every call to the real transport and notes when the document and the file transfers ran, so
// that the figures can say where the time went.
class TimedTransport : public DownloadTransport {
  public:
    explicit TimedTransport(DownloadTransport& inner) : inner_(inner) {}

    std::string fetchText(const std::string& url) override {
        const double start = now();
        std::string text = inner_.fetchText(url);
        std::lock_guard<std::mutex> lock(mutex_);
        configSeconds_ = now() - start;
        return text;
    }
    void probeSize(const std::string& url, TransferListener& listener) override {
        inner_.probeSize(url, listener);
    }
    void fetchFile(const std::string& url, const std::string& localPath, TransferListener& listener,
                   PartialFile& partial) override {
        note(now());
        inner_.fetchFile(url, localPath, listener, partial);
        note(now());
    }
    void discardPartial(PartialFile& partial) noexcept override { inner_.discardPartial(partial); }

    double configSeconds() const { return configSeconds_; }
    double filesSeconds() const { return first_ < 0 ? 0.0 : last_ - first_; }

  private:
    void note(double moment) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (first_ < 0) first_ = moment;
        last_ = std::max(last_, moment);
    }

    DownloadTransport& inner_;
    std::mutex mutex_;
    double configSeconds_ = 0;
    double first_ = -1;
    double last_ = 0;
};

// The document is parsed on the downloader's own thread, which the downloader leaves without COM.
online::InstallerConfig parseWithCom(const std::string& text, const online::UiLocale& locale) {
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    struct Uninitialize {
        bool needed;
        ~Uninitialize() {
            if (needed) CoUninitialize();
        }
    } uninitialize{SUCCEEDED(initialized)};
    return parseInstallerConfig(text, locale);
}

long long fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int usage() {
    std::fprintf(stderr, "usage: bench_download CONFIG_URL DIR [--capacity K] [--connections C] NAME...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string configUrl = argv[1];
    std::string directory = argv[2];
    if (!directory.empty() && directory.back() != '\\') directory += '\\';
    unsigned capacity = 0;
    unsigned connections = 1;
    std::vector<std::string> names;
    for (int i = 3; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--capacity" && i + 1 < argc) {
            capacity = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (argument == "--connections" && i + 1 < argc) {
            connections = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            names.push_back(argument);
        }
    }
    if (names.empty()) return usage();

    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    HttpTransport http(Segmenting{connections > 1 ? 1048576 : 0, connections});
    TimedTransport transport(http);
    std::vector<FileRequest> requests;
    for (const auto& name : names) requests.emplace_back(name, directory + name);

    int result = 0;
    const double start = now();
    try {
        InstallerDownloader downloader(configUrl, online::UiLocale{}, nullptr, transport, parseWithCom,
                                       capacity);
        downloader.downloadFiles(requests);
        const InstallerDownloader::Response response = downloader.waitForCompletion();
        const double seconds = now() - start;
        long long bytes = 0;
        for (const auto& request : requests) {
            const long long size = fileSize(request.localPath);
            if (response.fileForPath(request.localPath).status != InstallerDownloader::kDone || size < 0) {
                std::fprintf(stderr, "%s did not arrive\n", request.localPath.c_str());
                result = 1;
            }
            bytes += std::max(size, 0LL);
        }
        SYSTEM_INFO info{};
        GetNativeSystemInfo(&info);
        const unsigned used =
            capacity ? capacity : (info.dwNumberOfProcessors > 1 ? info.dwNumberOfProcessors - 1 : 1);
        std::printf("files=%u bytes=%lld capacity=%u seconds=%.4f config_seconds=%.4f files_seconds=%.4f\n",
                    static_cast<unsigned>(requests.size()), bytes, used, seconds, transport.configSeconds(),
                    transport.filesSeconds());
    } catch (const InstallerDownloader::DownloadingError& error) {
        std::fprintf(stderr, "%s (error id %d, detail %d)\n", error.what(), error.errorId(), error.detail());
        result = 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        result = 1;
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}
