/*
 * Keeps a ping as a list of name and value pairs and renders it two ways: text() gives the XML
 * document, logText() the readable log line. Both walk the same list, so a field taken out with
 * remove() disappears from both. Values stay raw in the list and are escaped only in text().
 */
#include "PingBody.h"

#include <algorithm>

namespace pings {

namespace {
constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <request> ";
constexpr const char* kTrailer = "</request>";
}  // namespace

// Works character by character on the raw value, so an entity already in the input is escaped once
// more: "&lt;" becomes "&amp;lt;".
std::string escapeXml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

void PingBody::add(const std::string& name, const std::string& value) { fields_.push_back({name, value}); }

bool PingBody::remove(const std::string& name) {
    const auto end = std::remove_if(fields_.begin(), fields_.end(),
                                    [&](const Field& field) { return field.name == name; });
    // Has to be read before erase(), which invalidates `end`.
    const bool found = end != fields_.end();
    fields_.erase(end, fields_.end());
    return found;
}

bool PingBody::has(const std::string& name) const {
    return std::any_of(fields_.begin(), fields_.end(),
                       [&](const Field& field) { return field.name == name; });
}

std::string PingBody::text() const {
    std::string body = kHeader;
    for (const auto& field : fields_) {
        body += "<" + field.name + ">" + escapeXml(field.value) + "</" + field.name + ">";
    }
    body += kTrailer;
    return body;
}

std::string PingBody::logText(const std::string& maskedName) const {
    std::string message = "Ping Values: ";
    for (const auto& field : fields_) {
        message += "$" + field.name;
        // Masking comes before splitting, so blanks inside a masked value do not show in the log
        // either.
        const std::string value =
            field.name == maskedName ? std::string(field.value.size(), 'X') : field.value;
        bool first = true;
        std::size_t start = 0;
        // "a b" becomes "#a$b". "<" and ">" split like a blank, and runs of separators give no
        // empty pieces. The last piece sets `start` to size + 1, which ends the loop.
        while (start <= value.size()) {
            std::size_t end = value.find_first_of(" <>", start);
            if (end == std::string::npos) end = value.size();
            if (end > start) {
                message += (first ? "#" : "$") + value.substr(start, end - start);
                first = false;
            }
            start = end + 1;
        }
        if (first) message += "#";
    }
    return message;
}

}  // namespace pings
