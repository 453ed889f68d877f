#pragma once

// Fetches the installer configuration document on its own thread, then, once the caller has named
// the files it wants, their sizes (only when someone shows progress) and the files themselves, several
// at a time on a thread pool. A transient failure is retried within the retry policy (resuming a file
// where the server allows it); each retry is logged with its reason. Vital failures that remain cancel
// the rest; non-vital ones are logged and tolerated.
// cancel() may be called from any thread; the other operations belong to the thread that built it.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DownloadTransport.h"
#include "address/AddressForLog.h"
#include "RetryPolicy.h"
#include "online/Services.h"
#include "ipc/Conditional.h"
#include "ipc/Thread.h"

class InstallerDownloader;

// One file the caller wants.
struct FileRequest {
    using Resolver = std::function<std::string(const FileRequest&, const online::InstallerConfig&)>;

    std::string name;
    std::string localPath;
    bool vital = true;
    // Un-compressed as it arrives (see PartialFile).
    bool decodeWhileArriving = false;
    Resolver resolver;
    std::int32_t expectedSize = -1;

    // Vital, the package resolver, size unknown.
    FileRequest(std::string name, std::string localPath);

    // msi url + "/" + name, or "" when either is empty.
    static std::string packageResolver(const FileRequest& request, const online::InstallerConfig& config);
    // The "SPWEB=" value of the online options + "/" + name, when the name and the sponsor info are set.
    static std::string partnerResolver(const FileRequest& request, const online::InstallerConfig& config);
};

// The value of option `name` (for example "SPWEB=") in an options text: it must start the text or
// follow a blank or tab, and runs to the next blank or tab. "" when absent.
std::string extractOptionValue(const std::string& options, const std::string& name);

// Turns the configuration document's text into the values the run uses; throws when it does not
// parse, has no entry for the locale or no "msi-url".
using ConfigParser =
    std::function<online::InstallerConfig(const std::string& text, const online::UiLocale& locale)>;

class InstallerDownloader : private ipc::Runnable {
  public:
    enum Status { kPending = 0, kFailed = 1, kCancelled = 2, kDone = 3 };

    class ProgressCallback {
      public:
        virtual ~ProgressCallback() = default;
        virtual void attached(InstallerDownloader&) {}
        // Called from pool threads with the downloader's lock released; may call cancel().
        virtual void progress(std::int32_t done, std::int32_t total) = 0;
        // Once, at the end of the download sequence, whether it succeeded or not.
        virtual void finished() = 0;
    };

    struct FileResult {
        std::string address;
        std::string localPath;
        int status = kPending;
    };

    class Response {
      public:
        online::InstallerConfig config;
        std::vector<FileResult> files;
        // Throws MrxError<std::runtime_error> "result for <path> not found".
        const FileResult& fileForPath(const std::string& localPath) const;
    };

    class exception : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };
    class DownloadingError : public exception {
      public:
        DownloadingError(const FileResult& file, int errorId, int detail)
            : exception("failed to download file " + address::withoutCredentials(file.address)),
              file_(file),
              errorId_(errorId),
              detail_(detail) {}
        const FileResult& file() const noexcept { return file_; }
        int errorId() const noexcept { return errorId_; }
        int detail() const noexcept { return detail_; }

      private:
        FileResult file_;
        int errorId_;
        int detail_;
    };
    class ConfigParsingError : public exception {
      public:
        ConfigParsingError() : exception("config parsing error") {}
    };
    class CancelledError : public exception {
      public:
        CancelledError() : exception("cancelled by user") {}
    };

    // Starts the download sequence on a new thread and returns at once. `capacity` is the pool's size;
    // 0 takes the number of logical processors minus one, at least 1.
    InstallerDownloader(std::string configAddress, online::UiLocale locale, ProgressCallback* callback,
                        DownloadTransport& transport, ConfigParser parser, unsigned capacity = 0,
                        RetryPolicy retry = RetryPolicy::fromBuildSettings());
    // Cancels, waits for the thread. Never throws.
    ~InstallerDownloader() override;
    InstallerDownloader(const InstallerDownloader&) = delete;
    InstallerDownloader& operator=(const InstallerDownloader&) = delete;

    // Adds one job per request and wakes the sequence. MrxError<std::logic_error> "request has already
    // been finalized" when files were given before.
    void downloadFiles(const std::vector<FileRequest>& requests);
    // Every job becomes cancelled; callable from any thread, any number of times.
    void cancel();
    // Receives the local path of every file that finishes (the list is not owned).
    void setCleanupList(std::vector<std::string>* cleanupList);
    bool hasPendingJobs();
    // Waits for the sequence and returns its result, or throws DownloadingError, CancelledError or
    // ConfigParsingError (each as MrxError).
    Response waitForCompletion();
    // The configuration document's values once it has parsed (also when files failed or were
    // cancelled afterwards), else nothing.
    std::optional<online::InstallerConfig> configuration();
    // The files that arrived held (see DownloadTransport::fetchFile), each handed out once; what is
    // not taken is let go with the downloader. Call after waitForCompletion.
    std::vector<online::ArrivedFile> takeArrivals();

  private:
    struct Job {
        std::string address;
        std::string localPath;
        FileRequest request;
        int status = kPending;
        std::int32_t done = 0;
        std::int32_t total = -1;
        int errorId = 0;
        int detail = 0;
        online::ArrivedFile arrived{};
        // The job's first request was answered (its first progress report) or its first attempt failed.
        bool answered = false;
    };
    class BaseAction;
    class ConfigLoader;
    class FileSizeDetector;
    class FileDownloader;

    void run() override;
    void sequence();
    void checkAbort(ipc::Mutex::Lock& lock);
    void checkJob(std::size_t job);
    void setJobStatus(std::size_t job, int status, int errorId, int detail);
    void keepArrival(std::size_t job, online::ArrivedFile arrived);
    void reportProgress(std::size_t job, std::int32_t done, std::int32_t total);
    void markAnswered(std::size_t job);
    void notifyConfigDownloaded(const std::string& text);
    // Waits `delay` unless the job is cancelled or fails meanwhile (then CancelledError).
    void pauseBeforeRetry(std::size_t job, std::chrono::milliseconds delay);
    void join();

    const std::string configAddress_;
    const online::UiLocale locale_;
    ProgressCallback* const callback_;
    DownloadTransport& transport_;
    const ConfigParser parser_;
    const unsigned capacity_;
    const RetryPolicy retry_;
    ipc::ThreadId thread_{};
    bool joined_ = false;
    bool cancelled_ = false;
    ipc::Conditional monitor_;
    std::unique_ptr<online::InstallerConfig> config_;
    std::vector<std::string>* cleanupList_ = nullptr;
    std::vector<Job> jobs_;
};
