#pragma once

// Logs the calling thread's last Windows error for a failed call, "<call> failed with system error
// <code> (<text>)", so that the reason of an "ipc error" can be read in the log. Keeps the last error.
void logSystemFailure(const char* call) noexcept;
