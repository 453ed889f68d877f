#include "RetryPolicy.h"

#include <algorithm>

#include "DownloadTransport.h"
#include "quill/BuildSettings.h"

namespace {

// The connection's error ids of failures on the way (connecting, sending, reading, the status line).
constexpr int kConnectFailed = 704;
constexpr int kSendFailed = 708;
constexpr int kReadFailed = 713;
constexpr int kStatusFailed = 716;
constexpr int kHttpStatus = 721;

// WinINet codes that say the peer is not who it should be: trying again cannot change that.
bool isTrustFailure(int code) {
    switch (code) {
        case 12037:  // certificate date invalid
        case 12038:  // certificate name invalid
        case 12044:  // client certificate needed
        case 12045:  // invalid certificate authority
        case 12057:  // revocation failed
        case 12169:  // security channel error
        case 12175:  // decryption / security failure
            return true;
        default:
            return false;
    }
}

}  // namespace

RetryPolicy RetryPolicy::fromBuildSettings() {
    RetryPolicy policy;
    policy.attempts = std::max(1u, quill::build::kDownloadAttempts);
    policy.firstDelay = std::chrono::milliseconds(quill::build::kDownloadRetryFirstDelayMs);
    policy.budget = std::chrono::seconds(quill::build::kDownloadRetryBudgetS);
    policy.maxDelay = std::max(policy.firstDelay, std::chrono::milliseconds(policy.budget.count() / 4));
    return policy;
}

bool RetryPolicy::isTransient(const TransferError& error) {
    switch (error.errorId()) {
        case kConnectFailed:
        case kSendFailed:
        case kReadFailed:
        case kStatusFailed:
            return !isTrustFailure(error.detail());
        case kHttpStatus:
            return error.detail() >= 500;
        default:
            return false;
    }
}

std::chrono::milliseconds RetryPolicy::delayBefore(unsigned nextAttempt, double random01) const {
    std::int64_t delay = firstDelay.count();
    for (unsigned attempt = 2; attempt < nextAttempt && delay < maxDelay.count(); ++attempt) delay *= 2;
    delay = std::min<std::int64_t>(delay, maxDelay.count());
    const double kept = 1.0 - 0.5 * std::clamp(random01, 0.0, 1.0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(delay) * kept));
}

bool RetryPolicy::allows(const TransferError& error, unsigned nextAttempt, std::chrono::milliseconds elapsed,
                         std::chrono::milliseconds delay) const {
    return nextAttempt <= attempts && isTransient(error) && elapsed + delay <= budget;
}
