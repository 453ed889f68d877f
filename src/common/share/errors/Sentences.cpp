#include "errors/Sentences.h"

#include <cstring>

#include "tstrings/tstrings.h"

namespace {

const char* const kBlanks = " \t\r\n\v\f";

std::string trimRight(const std::string& text) {
    const auto end = text.find_last_not_of(kBlanks);
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

std::string joinSentences(const std::string& first, const std::string& second) {
    const std::string head = trimRight(first);
    if (head.empty()) return tstrings::trim(second, kBlanks);
    const std::string tail = tstrings::trim(second, kBlanks);
    if (tail.empty()) return head;
    const char* separator = std::strchr(";.,:!?", head.back()) ? " " : ". ";
    return head + separator + tail;
}
