#pragma once

#include <windows.h>

// Values of the metrics key "Software\QvmMetrics".

// Reads `name` into `buffer` (`size` in/out) from `key`, or from the metrics key when `key` is null.
// 0 or the registry error; errors other than a missing value are logged.
LONG GetQvmMetrics(HKEY key, const char* name, void* buffer, DWORD* size);
// Reads and deletes "OfferedSPCnt": the count, -1 when absent, -2 on another error, 0 when the key
// cannot be opened.
int takeOfferedSpCount();
