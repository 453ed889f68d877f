/*
 * Compares the free space of a drive with a fixed minimum, asking two Windows queries in turn.
 */
#include "DiskSpace.h"

#include <windows.h>

bool isEnoughFreeSpace(std::uint64_t freeBytes) noexcept { return freeBytes >= kRequiredFreeBytes; }

bool hasEnoughDiskSpace(const std::string& directory) noexcept {
    ULARGE_INTEGER available{};
    if (GetDiskFreeSpaceExA(directory.c_str(), &available, nullptr, nullptr)) {
        return isEnoughFreeSpace(available.QuadPart);
    }
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (GetDiskFreeSpaceA(directory.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                          &totalClusters)) {
        // Widening the first factor makes the whole product 64-bit: 8 * 512 * 2097152 is 8 GiB,
        // which would wrap to 0 in 32 bits.
        return isEnoughFreeSpace(static_cast<std::uint64_t>(sectorsPerCluster) * bytesPerSector *
                                 freeClusters);
    }
    return true;
}
