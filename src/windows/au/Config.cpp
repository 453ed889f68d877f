/*
 * Reads and writes the update schedule and notification type through RegData, repairing what it
 * cannot read. A failed read is logged, replaced by a random schedule or by type 0, and written
 * back so that later reads agree. The setters let failures through, and the getters catch those
 * during a repair.
 */
#include "Config.h"

#include <stdexcept>

#include "errors/MrxError.h"
#include "log/Logger.h"

namespace au {

Schedule Config::getSchedule(bool& valid) {
    valid = true;
    try {
        Schedule schedule;
        // The three values stand or fall together: if one cannot be read, the whole schedule is
        // replaced instead of mixing stored and random parts.
        schedule.frequency = data_.getValue(values::kFrequency);
        schedule.updateSchedule = data_.getValue(values::kUpdateSchedule);
        schedule.updateMin = data_.getValue(values::kUpdateMin);
        return schedule;
    } catch (const std::exception& error) {
        LOG_ERROR("getSchedule failed: " << error.what() << ", rescheduling");
    }
    const Schedule schedule = makeRandomSchedule();
    try {
        setSchedule(schedule);
    } catch (const std::exception&) {
        valid = false;
    }
    return schedule;
}

void Config::setSchedule(const Schedule& schedule) {
    // There is no rollback: a failure on a later value leaves the earlier ones written.
    data_.setValue(values::kFrequency, schedule.frequency);
    data_.setValue(values::kUpdateSchedule, schedule.updateSchedule);
    data_.setValue(values::kUpdateMin, schedule.updateMin);
}

int Config::getNotifyType() {
    try {
        const std::uint32_t download = data_.getValue(values::kNotifyDownload);
        const std::uint32_t install = data_.getValue(values::kNotifyInstall);
        // Exactly one flag must be nonzero. Download 0 with install 1 gives type 1, while 0/0 and
        // 1/1 both throw and end in the reset below.
        if ((download == 0) == (install == 0)) MRX_THROW(std::runtime_error, "inconsistent data");
        return install != 0 ? 1 : 0;
    } catch (const std::exception& error) {
        LOG_ERROR("getNotifyType failed: " << error.what() << ", reset to default");
    }
    try {
        // The caller gets 0 even if this write fails; the next call then attempts the repair
        // again.
        setNotifyType(0);
    } catch (const std::exception&) {
    }
    return 0;
}

void Config::setNotifyType(int type) {
    if (type != 0 && type != 1) {
        LOG_ERROR("setNotifyType: unknown value: " << type);
        MRX_THROW(std::runtime_error, "unknown notifyType");
    }
    // Type 0 stores download 1 and install 0; type 1 stores the reverse, which keeps the pair
    // valid for getNotifyType().
    data_.setValue(values::kNotifyDownload, type == 0 ? 1 : 0);
    data_.setValue(values::kNotifyInstall, type == 1 ? 1 : 0);
}

}  // namespace au
