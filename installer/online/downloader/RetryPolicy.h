#pragma once

// When and how soon a failed transfer is tried again. A silent installation on thousands of machines
// meets blips (a reset connection, a busy mirror's 5xx, a stalled transfer); those are retried with
// growing, randomised pauses, so that many clients that failed together do not come back together.
// A refusal (a 4xx, a refused redirect, a bad address) is never retried, and neither is anything the
// downloader cannot tell apart from one.

#include <chrono>
#include <cstdint>

class TransferError;

struct RetryPolicy {
    // Attempts per transfer, the first included; 1 means no retries.
    unsigned attempts = 1;
    // The pause before the first retry; it doubles for each later one, up to maxDelay.
    std::chrono::milliseconds firstDelay{0};
    std::chrono::milliseconds maxDelay{0};
    // No retry starts when its pause would end later than this after the transfer's first attempt
    // began, so a persistent fault ends the transfer within the budget plus one attempt's timeouts.
    std::chrono::milliseconds budget{0};

    // The build's values (attempts, first pause, budget; the longest pause is a quarter of the budget).
    static RetryPolicy fromBuildSettings();

    // Whether the failure may go away by itself: a connection that broke, was refused or timed out,
    // or an HTTP status of 500 and above.
    static bool isTransient(const TransferError& error);

    // The pause before attempt `nextAttempt` (2 for the first retry): the doubled delay, capped, and
    // then a random part of it taken away: between half and all of it remains. `random01` in [0, 1).
    std::chrono::milliseconds delayBefore(unsigned nextAttempt, double random01) const;

    // Whether attempt `nextAttempt` may start after a failure, `elapsed` after the first attempt began,
    // with the given pause before it.
    bool allows(const TransferError& error, unsigned nextAttempt, std::chrono::milliseconds elapsed,
                std::chrono::milliseconds delay) const;
};
