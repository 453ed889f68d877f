#include "errors/Sentences.h"

#include <cstring>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trimRight(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

std::string trim(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin])) ++begin;
    return trimRight(text.substr(begin));
}

}  // namespace

std::string joinSentences(const std::string& first, const std::string& second) {
    const std::string head = trimRight(first);
    if (head.empty()) return trim(second);
    const std::string tail = trim(second);
    if (tail.empty()) return head;
    const char* separator = std::strchr(";.,:!?", head.back()) ? " " : ". ";
    return head + separator + tail;
}
