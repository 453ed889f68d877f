#pragma once

// Severity of a log record, lowest first. Values outside the four are written as "UNKNOWN".
enum class LogLevel : int { Trace = 0, Info = 1, Warning = 2, Error = 3 };

const char* logLevelText(LogLevel level);
