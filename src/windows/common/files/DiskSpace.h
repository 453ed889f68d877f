#pragma once

#include <cstdint>
#include <string>

// The free space an installation needs on the drive it writes to, in bytes (15 MiB).
constexpr std::uint64_t kRequiredFreeBytes = 15ull * 1024 * 1024;

// Whether `freeBytes` meets kRequiredFreeBytes.
bool isEnoughFreeSpace(std::uint64_t freeBytes) noexcept;

// Whether the drive holding `directory` has at least 15 MiB available to this user. When the system
// cannot say (neither query works), the answer is true, so that the check never blocks a run on its
// own failure. Never throws.
bool hasEnoughDiskSpace(const std::string& directory) noexcept;
