// The fleet: what the distribution servers feel when many installers meet an outage. Each simulated
// installer starts at a random time, downloads its package, and on a failure asks the product's own
// RetryPolicy (the same delayBefore and allows the downloader calls) whether and when to try again;
// when the policy says no, it gives up (exit code -62). Time is simulated, in milliseconds.
//
// usage: bench_fleet [--installers N] [--start-window-s S] [--outage-start-s S] [--outage-s S]
//                    [--transfer-s S] [--failure refused|timeout] [--jitter on|off]
//                    [--attempts N] [--first-delay-ms MS] [--budget-s S] [--seed N] [--horizon-s S]
// The policy's values default to the build's (RetryPolicy::fromBuildSettings); given ones replace them,
// the longest pause staying a quarter of the budget as there. Writes one line per simulated second
// ("second,requests,started,gave_up,finished,failed_requests") on standard output after a line of
// "# key=value" figures.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "online/downloader/DownloadTransport.h"
#include "online/downloader/RetryPolicy.h"

namespace {

struct Settings {
    std::int64_t installers = 1000000;
    double startWindowS = 3600;
    double outageStartS = 1200;
    double outageS = 600;
    double transferS = 20;
    bool refused = true;  // false: the servers accept nothing and each attempt waits for its timeout
    bool jitter = true;
    std::int64_t attempts = -1, firstDelayMs = -1, budgetS = -1;
    std::uint64_t seed = 1;
    double horizonS = 0;  // 0: until the last installer is done
};

// Failures as the transport reports them: a refused connection, a connect timeout.
constexpr int kConnectFailed = 704;
constexpr int kCannotConnect = 12029;
constexpr int kTimeout = 12002;
constexpr double kRefusedAfterS = 0.05;
constexpr double kConnectTimeoutS = 30;

struct Event {
    std::int64_t atMs;
    std::int32_t installer;
    bool operator>(const Event& other) const { return atMs > other.atMs; }
};

struct Installer {
    std::int64_t firstAttemptMs = 0;
    unsigned attempt = 0;
};

struct Counts {
    std::int64_t requests = 0, started = 0, gaveUp = 0, finished = 0, failedRequests = 0;
};

double number(const char* text, const char* name) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0') {
        std::cerr << "bench_fleet: " << name << " needs a number, not " << text << "\n";
        std::exit(2);
    }
    return value;
}

Settings parse(int argc, char** argv) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--installers")
            s.installers = static_cast<std::int64_t>(number(value, argv[i]));
        else if (key == "--start-window-s")
            s.startWindowS = number(value, argv[i]);
        else if (key == "--outage-start-s")
            s.outageStartS = number(value, argv[i]);
        else if (key == "--outage-s")
            s.outageS = number(value, argv[i]);
        else if (key == "--transfer-s")
            s.transferS = number(value, argv[i]);
        else if (key == "--failure")
            s.refused = std::strcmp(value, "timeout") != 0;
        else if (key == "--jitter")
            s.jitter = std::strcmp(value, "off") != 0;
        else if (key == "--attempts")
            s.attempts = static_cast<std::int64_t>(number(value, argv[i]));
        else if (key == "--first-delay-ms")
            s.firstDelayMs = static_cast<std::int64_t>(number(value, argv[i]));
        else if (key == "--budget-s")
            s.budgetS = static_cast<std::int64_t>(number(value, argv[i]));
        else if (key == "--seed")
            s.seed = static_cast<std::uint64_t>(number(value, argv[i]));
        else if (key == "--horizon-s")
            s.horizonS = number(value, argv[i]);
        else {
            std::cerr << "bench_fleet: unknown option " << key << "\n";
            std::exit(2);
        }
    }
    return s;
}

RetryPolicy policyFor(const Settings& s) {
    RetryPolicy policy = RetryPolicy::fromBuildSettings();
    if (s.attempts > 0) policy.attempts = static_cast<unsigned>(s.attempts);
    if (s.firstDelayMs >= 0) policy.firstDelay = std::chrono::milliseconds(s.firstDelayMs);
    if (s.budgetS >= 0) policy.budget = std::chrono::seconds(s.budgetS);
    if (s.firstDelayMs >= 0 || s.budgetS >= 0)
        policy.maxDelay = std::max(policy.firstDelay, std::chrono::milliseconds(policy.budget.count() / 4));
    return policy;
}

std::int64_t ms(double seconds) { return static_cast<std::int64_t>(seconds * 1000.0); }

}  // namespace

int main(int argc, char** argv) {
    const Settings s = parse(argc, argv);
    const RetryPolicy policy = policyFor(s);
    const std::int64_t outageStart = ms(s.outageStartS), outageEnd = ms(s.outageStartS + s.outageS);
    const TransferError failure(s.refused ? "connection refused" : "timed out", kConnectFailed,
                                s.refused ? kCannotConnect : kTimeout);
    const std::int64_t failAfter = ms(s.refused ? kRefusedAfterS : kConnectTimeoutS);
    const std::int64_t transfer = ms(s.transferS);

    std::mt19937_64 random(s.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Installer> installers(static_cast<std::size_t>(s.installers));
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> attempts;
    for (std::int32_t id = 0; id < static_cast<std::int32_t>(installers.size()); ++id) {
        attempts.push({ms(unit(random) * s.startWindowS), id});
    }

    std::vector<Counts> perSecond;
    const auto at = [&](std::int64_t timeMs) -> Counts& {
        const auto second = static_cast<std::size_t>(timeMs / 1000);
        if (perSecond.size() <= second) perSecond.resize(second + 1);
        return perSecond[second];
    };
    std::int64_t metOutage = 0, survivedOutage = 0, gaveUp = 0;
    std::vector<std::int64_t> finishAfterRecoveryMs;  // of those that failed at least once and finished
    while (!attempts.empty()) {
        const Event event = attempts.top();
        attempts.pop();
        Installer& installer = installers[static_cast<std::size_t>(event.installer)];
        if (installer.attempt == 0) {
            installer.firstAttemptMs = event.atMs;
            ++at(event.atMs).started;
        }
        ++installer.attempt;
        ++at(event.atMs).requests;
        // An attempt fails when it begins during the outage, or when the outage begins before its
        // transfer is over (the servers drop what they were sending).
        const bool beginsInOutage = event.atMs >= outageStart && event.atMs < outageEnd;
        const bool brokenByOutage = event.atMs < outageStart && event.atMs + transfer > outageStart;
        if (!beginsInOutage && !brokenByOutage) {
            const std::int64_t done = event.atMs + transfer;
            ++at(done).finished;
            if (installer.attempt > 1) {
                ++survivedOutage;
                finishAfterRecoveryMs.push_back(done - outageEnd);
            }
            continue;
        }
        const std::int64_t failedAt = beginsInOutage ? event.atMs + failAfter : outageStart;
        ++at(event.atMs).failedRequests;
        if (installer.attempt == 1) ++metOutage;
        const auto elapsed = std::chrono::milliseconds(failedAt - installer.firstAttemptMs);
        const auto delay = policy.delayBefore(installer.attempt + 1, s.jitter ? unit(random) : 0.0);
        if (!policy.allows(failure, installer.attempt + 1, elapsed, delay)) {
            ++at(failedAt).gaveUp;
            ++gaveUp;
            continue;
        }
        attempts.push({failedAt + delay.count(), event.installer});
    }

    // The steady rate: requests per second in the hour's quiet part, before the outage.
    const auto quietFrom = static_cast<std::size_t>(std::max(0.0, s.outageStartS - 600));
    const auto quietTo = static_cast<std::size_t>(s.outageStartS);
    std::int64_t quietRequests = 0, peak = 0, peakSecond = 0, outagePeak = 0;
    for (std::size_t second = static_cast<std::size_t>(outageStart / 1000);
         second < static_cast<std::size_t>(outageEnd / 1000) && second < perSecond.size(); ++second)
        outagePeak = std::max(outagePeak, perSecond[second].requests);
    for (std::size_t second = quietFrom; second < quietTo && second < perSecond.size(); ++second)
        quietRequests += perSecond[second].requests;
    for (std::size_t second = static_cast<std::size_t>(outageEnd / 1000); second < perSecond.size();
         ++second) {
        if (perSecond[second].requests > peak) {
            peak = perSecond[second].requests;
            peakSecond = static_cast<std::int64_t>(second);
        }
    }
    std::sort(finishAfterRecoveryMs.begin(), finishAfterRecoveryMs.end());
    const auto percentile = [&](double p) -> double {
        if (finishAfterRecoveryMs.empty()) return -1;
        const auto index =
            static_cast<std::size_t>(p * static_cast<double>(finishAfterRecoveryMs.size() - 1));
        return static_cast<double>(finishAfterRecoveryMs[index]) / 1000.0;
    };
    std::cout << "# installers=" << s.installers << " attempts=" << policy.attempts
              << " first_delay_ms=" << policy.firstDelay.count()
              << " max_delay_ms=" << policy.maxDelay.count() << " budget_s=" << policy.budget.count() / 1000
              << " jitter=" << (s.jitter ? "on" : "off") << " failure=" << (s.refused ? "refused" : "timeout")
              << " outage_start_s=" << s.outageStartS << " outage_s=" << s.outageS
              << " transfer_s=" << s.transferS << " met_outage=" << metOutage << " gave_up=" << gaveUp
              << " survived_outage=" << survivedOutage << " steady_rate="
              << static_cast<double>(quietRequests) / static_cast<double>(quietTo - quietFrom)
              << " peak_in_outage=" << outagePeak << " peak_after_recovery=" << peak
              << " peak_second=" << peakSecond << " finish_after_recovery_p50_s=" << percentile(0.5)
              << " finish_after_recovery_p90_s=" << percentile(0.9)
              << " finish_after_recovery_p99_s=" << percentile(0.99)
              << " finish_after_recovery_max_s=" << percentile(1.0) << "\n";
    const std::size_t horizon =
        s.horizonS > 0 ? std::min(perSecond.size(), static_cast<std::size_t>(s.horizonS)) : perSecond.size();
    for (std::size_t second = 0; second < horizon; ++second) {
        const Counts& c = perSecond[second];
        std::cout << second << ',' << c.requests << ',' << c.started << ',' << c.gaveUp << ',' << c.finished
                  << ',' << c.failedRequests << '\n';
    }
    return 0;
}
