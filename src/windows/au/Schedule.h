#pragma once

#include <cstdint>
#include <random>

namespace au {

// When the update checker looks for updates, as the component's scheduler stores it. The installer
// never interprets it; it reads, makes up and writes it.
struct Schedule {
    std::uint32_t frequency = 0;       // bits 0-7 and 8-15 each one day bit; the rest zero
    std::uint32_t updateSchedule = 0;  // hour 0-23
    std::uint32_t updateMin = 0;       // minute 0-59

    friend bool operator==(const Schedule& a, const Schedule& b) {
        return a.frequency == b.frequency && a.updateSchedule == b.updateSchedule &&
               a.updateMin == b.updateMin;
    }
};

// A made-up schedule from the process's generator, seeded once from the system's entropy, so that
// machines do not all look for updates at the same moment.
Schedule makeRandomSchedule();
// The same from a given generator, for a reproducible schedule.
Schedule makeRandomSchedule(std::mt19937& generator);
// The weekly day bit for day 0 to 6; throws std::runtime_error "(weekly) day value is out of range".
std::uint32_t weeklyDayBit(std::uint32_t day);

}  // namespace au
