/*
 * Downloads an installation's configuration document and then its files, on a background thread
 * that hands the transfers to a pool. The constructor starts the thread, which fetches the
 * configuration as job 0, waits for downloadFiles to add the file jobs, resolves their addresses,
 * measures unknown sizes when a callback wants progress, and fetches the files. The threads meet
 * in the job table jobs_, guarded by monitor_: a job leaves kPending when it is done, failed or
 * cancelled, and a notification wakes whoever waits for that. Transfers stop by exception, thrown
 * when they report progress or pause on a job that is no longer wanted. waitForCompletion joins
 * the thread and turns the table into a response or an error; it needs an earlier downloadFiles or
 * cancel, since the thread otherwise goes on waiting for files.
 */
#include "InstallerDownloader.h"

#include "address/AddressForLog.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <random>

#include "errors/MrxError.h"
#include "ipc/Error.h"
#include "ipc/ThreadPool.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace {

using Clock = std::chrono::steady_clock;

// A number in [0, 1) for the retry pauses' random part; each thread draws its own sequence.
double randomFraction() {
    // The thread id is mixed into the seed because pool threads may get here within the same clock
    // tick and would then pause for identical times.
    thread_local std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
        Clock::now().time_since_epoch().count() ^
        static_cast<long long>(GetCurrentThreadId()) * 2654435761LL));
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

// Pool size used when the constructor is given 0: one processor is left free, so 8 give 7 threads,
// while a single one still gives 1.
unsigned defaultCapacity() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    const unsigned processors = info.dwNumberOfProcessors;
    return processors > 1 ? processors - 1 : 1;
}

}  // namespace

// A request resolves against the package address unless its resolver is replaced before the
// request is handed to downloadFiles, which copies it.
FileRequest::FileRequest(std::string name, std::string localPath)
    : name(std::move(name)), localPath(std::move(localPath)), resolver(&FileRequest::packageResolver) {}

// An empty result means that no address can be formed. The slash is added unconditionally, so
// msiUrl is expected without one at its end.
std::string FileRequest::packageResolver(const FileRequest& request, const online::InstallerConfig& config) {
    if (request.name.empty() || config.msiUrl.empty()) return std::string();
    return config.msiUrl + "/" + request.name;
}

// sponsorInfo only decides whether there is a partner address at all; the base itself is the
// SPWEB= value in the online options.
std::string FileRequest::partnerResolver(const FileRequest& request, const online::InstallerConfig& config) {
    if (request.name.empty() || config.sponsorInfo.empty()) return std::string();
    const std::string base = extractOptionValue(config.onlineOptions, "SPWEB=");
    return base.empty() ? std::string() : base + "/" + request.name;
}

// Returns the text after `name` up to the next space or tab. `name` includes its equals sign: "A=1
// SPWEB=x B=2" with "SPWEB=" gives "x". The first match wins even when its value is empty, and an
// absent option also gives an empty string, so callers cannot tell the two apart.
std::string extractOptionValue(const std::string& options, const std::string& name) {
    // An empty name would match at position 0 and return the first word of the options.
    if (name.empty()) return std::string();
    for (std::size_t at = options.find(name); at != std::string::npos; at = options.find(name, at + 1)) {
        // The name must start a word: in "XSPWEB=y" the match at position 1 follows an X and is
        // passed over.
        if (at != 0 && options[at - 1] != ' ' && options[at - 1] != '\t') continue;
        const std::size_t begin = at + name.size();
        const std::size_t end = options.find_first_of(" \t", begin);
        return options.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    return std::string();
}

// Returns the first result with this path, as a reference into this response that must not outlive
// it. The configuration's own result is in the list too, with an empty path.
const InstallerDownloader::FileResult& InstallerDownloader::Response::fileForPath(
    const std::string& localPath) const {
    for (const auto& file : files) {
        if (file.localPath == localPath) return file;
    }
    MRX_THROW(std::runtime_error, "result for " << localPath << " not found");
}

// A transfer of one job on a pool thread (or, for the configuration, on the download thread), tried
// again after a transient failure as the retry policy allows.
class InstallerDownloader::BaseAction : public ipc::Runnable, public TransferListener {
  public:
    BaseAction(InstallerDownloader& owner, std::size_t job) : owner_(owner), job_(job) {}
    // Covers an action destroyed without having run; after a run the same partial file is
    // discarded a second time, which the transport has to accept.
    ~BaseAction() override { owner_.transport_.discardPartial(partial_); }

    // Ends the job with a status instead of letting a transfer's exception out into the pool
    // thread. A CancelledError needs no status of its own: it is thrown when the job is already
    // marked failed or cancelled.
    void run() override {
        try {
            // The job may have been cancelled while this action waited in the pool for a free
            // thread.
            owner_.checkJob(job_);
            std::string address;
            {
                // The address is copied under the lock, and jobs are named by index, because
                // downloadFiles may grow and reallocate jobs_ while the configuration is being
                // fetched.
                ipc::Mutex::Lock lock(owner_.monitor_);
                address = owner_.jobs_[job_].address;
            }
            attempt(address);
        } catch (const CancelledError&) {
        } catch (const TransferError& error) {
            Logger::instance().writeRecord(
                std::string("Exception with message '") + error.what() + "' caught", LogLevel::Error,
                MRX_HERE.file, __LINE__, "InstallerDownloader::BaseAction::run");
            // The error id and detail are kept in the job, so that waitForCompletion can put them
            // into its DownloadingError.
            owner_.setJobStatus(job_, kFailed, error.errorId(), error.detail());
        } catch (const std::exception& error) {
            Logger::instance().writeRecord(
                std::string("Exception with message '") + error.what() + "' caught", LogLevel::Error,
                MRX_HERE.file, __LINE__, "InstallerDownloader::BaseAction::run");
            owner_.setJobStatus(job_, kFailed, 0, 0);
        } catch (...) {
            Logger::instance().writeRecord("Unknown exception caught", LogLevel::Error, MRX_HERE.file,
                                           __LINE__, "InstallerDownloader::BaseAction::run");
            owner_.setJobStatus(job_, kFailed, 0, 0);
        }
        // Discarded here and not between attempts, because the next attempt resumes from it.
        owner_.transport_.discardPartial(partial_);
    }

    // Called by the transport during a transfer. It throws CancelledError once the job is failed
    // or cancelled, which is how a running transfer gets stopped.
    void progress(std::int32_t done, std::int32_t total) override {
        owner_.reportProgress(job_, done, total);
    }

  protected:
    virtual void transfer(const std::string& address) = 0;

    InstallerDownloader& owner_;
    const std::size_t job_;
    // What earlier attempts of this job received, for the next one to resume from.
    PartialFile partial_;

  private:
    // Repeats the transfer until it succeeds or the policy refuses another attempt. Only a
    // TransferError is tried again; a cancellation or other exception goes straight to run.
    void attempt(const std::string& address) {
        const RetryPolicy& policy = owner_.retry_;
        const Clock::time_point started = Clock::now();
        for (unsigned attempt = 1;; ++attempt) {
            try {
                transfer(address);
                return;
            } catch (const TransferError& error) {
                // A failure counts as an answer: otherwise sequence, waiting on the leading file,
                // would hold back the other files through all of its retries.
                owner_.markAnswered(job_);
                const auto elapsed =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
                // Attempts count from 1, so after the first failure the policy is asked about
                // attempt 2. The elapsed time runs from the first attempt and includes earlier
                // pauses; the coming delay is drawn first because the policy judges it as well.
                const auto delay = policy.delayBefore(attempt + 1, randomFraction());
                if (!policy.allows(error, attempt + 1, elapsed, delay)) throw;
                LOG_INFO("Retrying " << address::withoutCredentials(address) << " (attempt " << attempt + 1
                                     << " of " << policy.attempts << ") in " << delay.count()
                                     << " ms after: " << error.what());
                owner_.pauseBeforeRetry(job_, delay);
            }
        }
    }
};

class InstallerDownloader::ConfigLoader : public BaseAction {
  public:
    using BaseAction::BaseAction;

  private:
    void transfer(const std::string& address) override {
        const std::string text = owner_.transport_.fetchText(address);
        // A document that cannot be parsed is logged there and not thrown, so it is not fetched
        // again and the job still becomes kDone. The missing config_ is what tells sequence and
        // waitForCompletion.
        owner_.notifyConfigDownloaded(text);
        owner_.setJobStatus(job_, kDone, 0, 0);
    }
};

class InstallerDownloader::FileSizeDetector : public BaseAction {
  public:
    using BaseAction::BaseAction;

  private:
    // The size comes back through progress, which stores it as the job's total. The status stays
    // kPending on success, so that the download phase still picks the job up.
    void transfer(const std::string& address) override { owner_.transport_.probeSize(address, *this); }
};

class InstallerDownloader::FileDownloader : public BaseAction {
  public:
    using BaseAction::BaseAction;

  private:
    void transfer(const std::string& address) override {
        std::string localPath;
        {
            ipc::Mutex::Lock lock(owner_.monitor_);
            localPath = owner_.jobs_[job_].localPath;
            partial_.decodeWhileArriving = owner_.jobs_[job_].request.decodeWhileArriving;
        }
        owner_.transport_.fetchFile(address, localPath, *this, partial_);
        // The arrival is moved out before run discards partial_, and stored before the status
        // changes, so that a job seen as kDone already has it.
        owner_.keepArrival(job_, std::move(partial_.arrived));
        owner_.setJobStatus(job_, kDone, 0, 0);
    }
};

InstallerDownloader::InstallerDownloader(std::string configAddress, online::UiLocale locale,
                                         ProgressCallback* callback, DownloadTransport& transport,
                                         ConfigParser parser, unsigned capacity, RetryPolicy retry)
    : configAddress_(std::move(configAddress)),
      locale_(std::move(locale)),
      callback_(callback),
      transport_(transport),
      parser_(std::move(parser)),
      capacity_(capacity ? capacity : defaultCapacity()),
      retry_(retry) {
    // The callback learns of this object before the thread exists, hence before it can receive
    // progress. The thread starts last because run uses the members set above; the callback and
    // the transport must outlive it.
    if (callback_) callback_->attached(*this);
    thread_ = ipc::Thread::start(this, false);
}

// Cancelling first is what lets the join return when the thread is still waiting for files or in
// the middle of a transfer. runLogged keeps exceptions from leaving the destructor.
InstallerDownloader::~InstallerDownloader() {
    runLogged(MRX_SITE, [&] {
        cancel();
        join();
    });
}

// joined_ is read and set without the monitor, so join, waitForCompletion and the destructor
// belong on one thread.
void InstallerDownloader::join() {
    if (joined_) return;
    ipc::Thread::join(thread_);
    joined_ = true;
}

void InstallerDownloader::downloadFiles(const std::vector<FileRequest>& requests) {
    ipc::Mutex::Lock lock(monitor_);
    // Job 0 is the configuration, so two jobs mean that files were already given. The list must
    // stay fixed from then on, as sequence walks it in separate phases.
    if (jobs_.size() >= 2) MRX_THROW(std::logic_error, "request has already been finalized");
    for (const auto& request : requests) {
        Job job{std::string(), request.localPath, request};
        // A negative size means unknown: it makes sequence probe the file and the overall total be
        // reported as -1.
        job.total = request.expectedSize;
        // Jobs added after a cancel start out cancelled, so they are not fetched and
        // waitForCompletion reports the cancellation.
        if (cancelled_) job.status = kCancelled;
        jobs_.push_back(std::move(job));
    }
    monitor_.notify(true);
}

void InstallerDownloader::cancel() {
    LOG_INFO("Cancelled by user");
    ipc::Mutex::Lock lock(monitor_);
    cancelled_ = true;
    // Finished jobs are marked too, so a cancel after the last file still makes waitForCompletion
    // throw. The separate flag is for jobs that are not in the table yet.
    for (auto& job : jobs_) job.status = kCancelled;
    monitor_.notify(true);
}

// The list stays the caller's and is appended to from pool threads, so it must outlive the
// downloads and be read after the join.
void InstallerDownloader::setCleanupList(std::vector<std::string>* cleanupList) {
    ipc::Mutex::Lock lock(monitor_);
    cleanupList_ = cleanupList;
}

std::optional<online::InstallerConfig> InstallerDownloader::configuration() {
    ipc::Mutex::Lock lock(monitor_);
    if (!config_) return std::nullopt;
    return *config_;
}

// A snapshot that may be outdated on return; it is also false before the thread has entered its
// first job when no files were given yet.
bool InstallerDownloader::hasPendingJobs() {
    ipc::Mutex::Lock lock(monitor_);
    return std::any_of(jobs_.begin(), jobs_.end(), [](const Job& job) { return job.status == kPending; });
}

void InstallerDownloader::run() {
    // Hand-written: a cancellation ends the sequence without a record.
    try {
        sequence();
    } catch (const CancelledError&) {
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    LOG_TRACE("Downloading finished");
    if (callback_) {
        // Hand-written: whatever the callback throws is recorded as an unknown exception.
        try {
            // Called after failed and cancelled runs as well. It runs on the download thread, so
            // it must not wait for that thread to end.
            callback_->finished();
        } catch (...) {
            logUnknownException(MRX_HERE);
        }
    }
}

void InstallerDownloader::sequence() {
    {
        ipc::Mutex::Lock lock(monitor_);
        Job job{configAddress_, std::string(), FileRequest(std::string(), std::string())};
        job.total = 0;
        job.request.expectedSize = 0;
        // A cancel that came before the thread got here still holds.
        if (cancelled_) job.status = kCancelled;
        // Put at the front because downloadFiles may have run first. This shifts the indexes of
        // the other jobs, which is harmless only because no action holding an index exists yet.
        jobs_.insert(jobs_.begin(), std::move(job));
    }
    ConfigLoader(*this, 0).run();
    {
        ipc::Mutex::Lock lock(monitor_);
        // Ends the sequence quietly; waitForCompletion works out the actual reason from the job
        // table.
        if (!config_) throw CancelledError();
        for (;;) {
            // Tested again after each wake-up, so that a cancel ends the wait even if no files are
            // ever given.
            checkAbort(lock);
            if (jobs_.size() >= 2) break;
            monitor_.wait(lock);
        }
        checkAbort(lock);
        for (auto& job : jobs_) {
            // The configuration job is no longer pending here and keeps the address it was fetched
            // from.
            if (job.status == kPending)
                job.address = job.request.resolver ? job.request.resolver(job.request, *config_) : "";
        }
    }
    ipc::ThreadPool pool(capacity_);
    // Sizes are needed just for the overall progress, so without a callback the extra requests are
    // saved.
    if (callback_) {
        {
            ipc::Mutex::Lock lock(monitor_);
            for (std::size_t i = 0; i < jobs_.size(); ++i) {
                if (jobs_[i].status == kPending && jobs_[i].total < 0)
                    pool.add(std::make_unique<FileSizeDetector>(*this, i));
            }
        }
        // Waited for without the monitor, which the probes need to report. A failed probe fails
        // its job: a vital one ends the sequence at the next check, another is simply not
        // downloaded.
        pool.waitAll();
    }
    {
        ipc::Mutex::Lock lock(monitor_);
        checkAbort(lock);
        // The file decoded as it arrives is asked for first, alone, until its server has answered: its
        // request then takes the connection the configuration document left alive, and the small files
        // open the new ones while it streams (asked for at once, they took it, and the package's first
        // piece waited for a TLS connection of its own).
        std::size_t lead = jobs_.size();
        for (std::size_t i = 0; i < jobs_.size() && lead == jobs_.size(); ++i) {
            if (jobs_[i].status == kPending && jobs_[i].request.decodeWhileArriving) lead = i;
        }
        if (lead < jobs_.size()) {
            pool.add(std::make_unique<FileDownloader>(*this, lead));
            // The wait gives up the monitor, so the leading transfer can report meanwhile. It ends
            // on the first progress or failed attempt, on a final status, or on a cancel.
            while (jobs_[lead].status == kPending && !jobs_[lead].answered && !cancelled_)
                monitor_.wait(lock);
            checkAbort(lock);
        }
        for (std::size_t i = 0; i < jobs_.size(); ++i) {
            // The leading file is usually still pending while it streams; without the index test
            // it would be fetched twice.
            if (i != lead && jobs_[i].status == kPending)
                pool.add(std::make_unique<FileDownloader>(*this, i));
        }
    }
    pool.waitAll();
}

// The lock parameter shows that the caller holds the monitor. A failed job that is not vital does
// not end the sequence.
void InstallerDownloader::checkAbort(ipc::Mutex::Lock&) {
    for (const auto& job : jobs_) {
        if (job.status == kCancelled || (job.status == kFailed && job.request.vital)) throw CancelledError();
    }
}

void InstallerDownloader::checkJob(std::size_t job) {
    ipc::Mutex::Lock lock(monitor_);
    const int status = jobs_[job].status;
    if (status == kFailed || status == kCancelled) throw CancelledError();
}

void InstallerDownloader::pauseBeforeRetry(std::size_t job, std::chrono::milliseconds delay) {
    // The end is fixed once because any notification wakes the wait early: with a delay of 2000 ms
    // and a wake-up after 500, the loop waits for the remaining 1500 instead of starting over.
    const Clock::time_point until = Clock::now() + delay;
    ipc::Mutex::Lock lock(monitor_);
    for (;;) {
        const int status = jobs_[job].status;
        if (status == kFailed || status == kCancelled) throw CancelledError();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return;
        try {
            monitor_.wait(lock, static_cast<std::uint32_t>(left.count()));
        } catch (const ipc::TimeoutExpiredError&) {
            // The pause is over; the loop looks at the job once more.
        }
    }
}

void InstallerDownloader::setJobStatus(std::size_t index, int status, int errorId, int detail) {
    ipc::Mutex::Lock lock(monitor_);
    Job& job = jobs_[index];
    // A file that arrived is deleted at the end of the run even when a cancel came first.
    if (status == kDone && cleanupList_ && !job.localPath.empty()) cleanupList_->push_back(job.localPath);
    // A cancel wins over a transfer that finished or failed after it.
    if (job.status == kCancelled) return;
    job.status = status;
    job.errorId = errorId;
    job.detail = detail;
    if (status == kFailed && job.request.vital) {
        // One vital failure makes the rest pointless. Running transfers notice at their next
        // progress report or pause; jobs already done keep their status.
        for (auto& other : jobs_) {
            if (other.status == kPending) other.status = kCancelled;
        }
    } else if (status == kFailed) {
        LOG_INFO("non-vital job failed (" << address::withoutCredentials(job.address) << "), continue...");
    }
    monitor_.notify(true);
}

void InstallerDownloader::keepArrival(std::size_t index, online::ArrivedFile arrived) {
    if (!arrived.hold) return;
    ipc::Mutex::Lock lock(monitor_);
    jobs_[index].arrived = std::move(arrived);
}

std::vector<online::ArrivedFile> InstallerDownloader::takeArrivals() {
    ipc::Mutex::Lock lock(monitor_);
    std::vector<online::ArrivedFile> arrivals;
    for (auto& job : jobs_) {
        if (job.arrived.hold) arrivals.push_back(std::move(job.arrived));
        // The reset clears what the move left behind, so a second call returns nothing.
        job.arrived = online::ArrivedFile{};
    }
    return arrivals;
}

void InstallerDownloader::reportProgress(std::size_t index, std::int32_t done, std::int32_t total) {
    ipc::Mutex::Lock lock(monitor_);
    const int status = jobs_[index].status;
    if (status == kFailed || status == kCancelled) throw CancelledError();
    jobs_[index].done = done;
    jobs_[index].total = total;
    if (!jobs_[index].answered) {
        // Notified just the first time: later reports would wake the waiting threads for nothing.
        jobs_[index].answered = true;
        monitor_.notify(true);
    }
    if (!callback_) return;
    std::int64_t sumDone = 0, sumTotal = 0;
    bool unknown = false;
    for (const auto& job : jobs_) {
        // A failed file is left out of both sums, so that the bytes done can still reach the
        // total.
        if (job.status == kFailed) continue;
        sumDone += job.done;
        if (job.total < 0) unknown = true;
        sumTotal += job.total;
    }
    const auto clamp = [](std::int64_t value) {
        // The sums are 64-bit and the callback takes 32: two files of 1,500,000,000 bytes give
        // 3,000,000,000, reported as 2,147,483,647.
        return static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX));
    };
    // The callback runs without the monitor, so it may call cancel or other methods that lock it.
    // In return, calls from several transfers can overlap and arrive out of order.
    ipc::Mutex::Unlock unlock(lock);
    callback_->progress(clamp(sumDone), unknown ? -1 : clamp(sumTotal));
}

void InstallerDownloader::markAnswered(std::size_t index) {
    ipc::Mutex::Lock lock(monitor_);
    jobs_[index].answered = true;
    monitor_.notify(true);
}

void InstallerDownloader::notifyConfigDownloaded(const std::string& text) {
    try {
        // Parsed before the lock is taken, so that other threads are not held up and config_ is
        // set only by a complete result.
        auto parsed = std::make_unique<online::InstallerConfig>(parser_(text, locale_));
        ipc::Mutex::Lock lock(monitor_);
        config_ = std::move(parsed);
    } catch (const std::exception& error) {
        Logger::instance().writeRecord(std::string("Exception with message '") + error.what() + "' caught",
                                       LogLevel::Error, MRX_HERE.file, __LINE__,
                                       "InstallerDownloader::notifyConfigDownloaded");
    } catch (...) {
        Logger::instance().writeRecord("Unknown exception caught", LogLevel::Error, MRX_HERE.file, __LINE__,
                                       "InstallerDownloader::notifyConfigDownloaded");
    }
}

InstallerDownloader::Response InstallerDownloader::waitForCompletion() {
    join();
    ipc::Mutex::Lock lock(monitor_);
    Response response;
    bool cancelled = false;
    // The whole table is walked before a cancellation is reported, because a vital failure cancels
    // the other jobs: the failure must win even when a cancelled job stands before it.
    for (const auto& job : jobs_) {
        const FileResult result{job.address, job.localPath, job.status};
        if (job.status == kFailed && job.request.vital) {
            throw makeMrxError(DownloadingError(result, job.errorId, job.detail), MRX_HERE);
        }
        if (job.status == kCancelled) {
            cancelled = true;
            continue;
        }
        // Failed files that are not vital are listed too, so the caller has to look at each
        // result's status.
        response.files.push_back(result);
    }
    if (cancelled) throw makeMrxError(CancelledError(), MRX_HERE);
    if (!config_) throw makeMrxError(ConfigParsingError(), MRX_HERE);
    response.config = *config_;
    return response;
}
