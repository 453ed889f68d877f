#pragma once

// The operations of one installation as the progress mailbox numbers them, with the nominal duration
// that weights each one in the bar.

#include <cstdint>
#include <vector>

namespace progress {

// The state word of a mailbox report.
enum class OperationState : std::int32_t {
    Invalid = 0,  // nothing reported yet, or a reset mailbox: ignored
    Started = 1,
    Completed = 2,
    SequenceFinished = 3,
};

// One mailbox report as read or written: all 8 bytes at once.
struct OperationReport {
    std::int32_t id = 0;
    std::int32_t state = 0;
    bool operator==(const OperationReport& other) const { return id == other.id && state == other.state; }
    bool operator!=(const OperationReport& other) const { return !(*this == other); }
};

struct OperationWeight {
    std::int32_t id;
    std::uint32_t durationSeconds;
};

// In sequence order. Operations 1 to 3 are reported by the installer's own message callback, 4 to 7 by
// the runtime package's custom actions.
inline const std::vector<OperationWeight>& installationOperations() {
    static const std::vector<OperationWeight> operations = {{1, 20}, {2, 10}, {3, 30}, {4, 40},
                                                            {5, 20}, {6, 10}, {7, 5}};
    return operations;
}

}  // namespace progress
