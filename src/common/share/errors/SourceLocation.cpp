/*
 * Shortens the compiler's file and function texts to the forms that records and exception messages
 * show. These are plain text scans, and a null pointer is read as empty text.
 */
#include "errors/SourceLocation.h"

#include <cstring>

namespace srcloc {

std::string baseName(const std::string& path) {
    const auto separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string withoutExtension(const char* path) {
    std::string text = path ? path : "";
    const auto separator = text.find_last_of("\\/");
    const auto dot = text.find_last_of('.');
    const std::size_t componentStart = separator == std::string::npos ? 0 : separator + 1;
    // The dot must come after the component's first character, so "a/.profile" keeps its name and
    // a dot in a folder name is ignored.
    if (dot != std::string::npos && dot > componentStart &&
        (separator == std::string::npos || dot > separator)) {
        text.erase(dot);
    }
    return text;
}

// Scans forward for the parameter list, then backward from it for the start of the name. In "void
// ns::Class::method(int) const" the "(" is at 22 and the blank at 4, so 17 characters from 5 are
// kept.
std::string qualifiedFunctionName(const char* prettyFunction) {
    const std::string pretty = prettyFunction ? prettyFunction : "";
    // The parameter list opens at the first "(" outside template brackets that is not part of an
    // operator name such as "operator()".
    int depth = 0;
    std::size_t open = std::string::npos;
    for (std::size_t i = 0; i < pretty.size(); ++i) {
        const char c = pretty[i];
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (c == '(' && depth == 0) {
            if (i >= 8 && pretty.compare(i - 8, 8, "operator") == 0 && i + 1 < pretty.size() &&
                pretty[i + 1] == ')') {
                // Steps over the ")" as well, so that the next "(" is the one that opens the
                // parameters.
                i += 1;
                continue;
            }
            if (pretty.compare(i, 13, "(anonymous na") == 0) {  // clang's "(anonymous namespace)::"
                i = pretty.find(')', i);
                if (i == std::string::npos) break;
                continue;
            }
            open = i;
            break;
        }
    }
    const std::size_t end = open == std::string::npos ? pretty.size() : open;
    // The name starts after the last blank outside template brackets before the parameter list.
    depth = 0;
    std::size_t start = 0;
    for (std::size_t i = end; i-- > 0;) {
        const char c = pretty[i];
        if (c == '>') {
            ++depth;
        } else if (c == '<') {
            // Read backwards, ">" opens a bracket and "<" closes it, so blanks between template
            // arguments do not end the name.
            --depth;
        } else if ((c == ' ' || c == '*' || c == '&') && depth == 0) {
            // The blank inside "(anonymous namespace)" belongs to the name and must not be taken
            // as its start.
            if (pretty.compare(0, i, "(anonymous") == 0 ||
                (i >= 10 && pretty.compare(i - 10, 10, "(anonymous") == 0)) {
                continue;
            }
            start = i + 1;
            break;
        }
    }
    std::string name = pretty.substr(start, end - start);
    for (const char* anonymous : {"{anonymous}", "(anonymous namespace)"}) {
        // The replacement contains neither searched spelling, so the search from the beginning
        // comes to an end.
        for (auto at = name.find(anonymous); at != std::string::npos; at = name.find(anonymous)) {
            name.replace(at, std::strlen(anonymous), "`anonymous-namespace'");
        }
    }
    // Falls back to the whole text when nothing was left between the two positions.
    return name.empty() ? pretty : name;
}

}  // namespace srcloc
