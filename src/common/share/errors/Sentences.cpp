#include "errors/Sentences.h"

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
    // A bounded search: strchr would also find the terminator, so a part ending in a NUL byte would
    // read as ending in a sentence mark.
    const char* separator = std::string(";.,:!?").find(head.back()) != std::string::npos ? " " : ". ";
    return head + separator + tail;
}
