#pragma once

#include <windows.h>

// Values of the metrics key "Software\QvmMetrics".

// Reads `name` into `buffer` (`size` in/out) from `key`, or from the metrics key when `key` is null.
// 0 or the registry error; errors other than a missing value are logged. `type`, when given, receives
// the value's type, which the caller checks: the buffer is only what was stored.
LONG GetQvmMetrics(HKEY key, const char* name, void* buffer, DWORD* size, DWORD* type = nullptr);
// Reads and deletes "OfferedSPCnt": the count, -1 when absent, -2 on another error, 0 when the key
// cannot be opened.
int takeOfferedSpCount();
