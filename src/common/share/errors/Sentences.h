#pragma once

#include <string>

// Joins two sentences: one space after a first part ending in ";.,:!?", ". " after any other, and
// the first part alone (trimmed) when the second is blank.
std::string joinSentences(const std::string& first, const std::string& second);
