#include "ipc/ParallelRegions.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ipc {

bool allInParallel(std::uint64_t count, unsigned maxThreads,
                   const std::function<bool(std::uint64_t)>& visit) {
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            for (std::uint64_t index = next++; index < count && !failed; index = next++) {
                if (!visit(index)) failed = true;
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
            failed = true;
        }
    };
    const unsigned workers = static_cast<unsigned>(std::min<std::uint64_t>(
        {count, std::max(1u, maxThreads), std::max(1u, std::thread::hardware_concurrency())}));
    std::vector<std::thread> others;
    try {
        for (unsigned i = 1; i < workers; ++i) others.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer helpers: this thread takes the indices no one else does.
    }
    work();
    for (std::thread& thread : others) thread.join();
    if (failure) std::rethrow_exception(failure);
    return !failed;
}

}  // namespace ipc
