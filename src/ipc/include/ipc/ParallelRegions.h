#pragma once

#include <cstdint>
#include <functional>

namespace ipc {

// Calls `visit(index)` for each index below `count` on up to `maxThreads` threads, this one included,
// each taking the next index no one has taken yet, and stops handing indices out once a visit answers
// false. Answers whether every visit answered true. When threads cannot be started, this thread visits
// what no other does; the first exception a visit throws is thrown again here once every thread is done.
bool allInParallel(std::uint64_t count, unsigned maxThreads, const std::function<bool(std::uint64_t)>& visit);

}  // namespace ipc
