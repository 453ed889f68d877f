#pragma once

#include <cstdint>

#include "RegData.h"
#include "Schedule.h"

namespace au {

// The two user choices of the auto-update component (the schedule and the notification type) in one
// layout. Notification type 0 asks before downloading an update, 1 before installing it.
class Config {
  public:
    explicit Config(Layout layout) : data_(layout) {}
    virtual ~Config() = default;

    // The stored schedule. When it cannot be read, a random one is made, written back and returned;
    // `valid` is false only when that write failed too. Never throws for registry or protection
    // failures.
    Schedule getSchedule(bool& valid);
    // Writes "Frequency", "UpdateSchedule", "UpdateMin" in that order; failures propagate.
    void setSchedule(const Schedule& schedule);
    // 0 or 1; inconsistent or unreadable data is reset to 0 (written back). Never throws for registry
    // or protection failures.
    int getNotifyType();
    // Writes both values for type 0 or 1; any other type throws std::runtime_error "unknown notifyType"
    // and writes nothing.
    void setNotifyType(int type);

    RegData& data() noexcept { return data_; }

  private:
    RegData data_;
};

}  // namespace au
