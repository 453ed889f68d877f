#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// An address as the log prints pointers: eight upper-case hexadecimal digits, no prefix.
inline std::string pointerText(const void* address) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%08lX",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(address)));
    return buffer;
}
