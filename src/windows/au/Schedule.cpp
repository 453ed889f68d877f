/*
 * Makes random update schedules: two independently drawn day bits, an hour and a minute. The
 * overload without arguments supplies a generator that lives as long as the process.
 */
#include "Schedule.h"

#include <windows.h>

#include <stdexcept>

#include "errors/MrxError.h"

namespace au {

std::uint32_t weeklyDayBit(std::uint32_t day) {
    if (day > 6) MRX_THROW(std::runtime_error, "(weekly) day value is out of range");
    return 1u << day;
}

Schedule makeRandomSchedule(std::mt19937& generator) {
    Schedule schedule;
    const std::uint32_t day = generator() % 7;
    schedule.frequency = weeklyDayBit(day) & 0xFFu;
    schedule.frequency &= ~(0xFFu << 16) & ~(1u << 24);
    const std::uint32_t second = generator() % 7;
    // The second day goes into bits 8-15: day 2 and second 4 give 0x04 | 0x1000 = 0x1004. Both may
    // be the same day.
    schedule.frequency |= (1u << second) << 8;
    schedule.updateSchedule = generator() % 24;
    schedule.updateMin = generator() % 60;
    return schedule;
}

Schedule makeRandomSchedule() {
    // Seeded on the first call only; later calls continue the same sequence. Tick count and
    // process id add variation beside the random device.
    static std::mt19937 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), static_cast<unsigned>(GetTickCount()),
                           static_cast<unsigned>(GetCurrentProcessId())};
        return std::mt19937(seed);
    }();
    return makeRandomSchedule(generator);
}

}  // namespace au
