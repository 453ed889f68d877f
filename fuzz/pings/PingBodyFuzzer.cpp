// The install ping's values from outside (the post-status address, the install method, the country,
// the versions, the removal report) through the body. The input is the values cut at NUL bytes; the
// first byte chooses the flags. No value's markup survives into the document, the fields keep the
// collector's order, "list1" is left out rather than let the body pass its bound, and the token of
// "prop20" goes only to an https address whose host is the production endpoint's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "address/AddressParts.h"
#include "pings/PingBody.h"
#include "pings/PingFields.h"

namespace {

const char* const kEndpoint = "https://metrics.example/ping";
const char* const kToken = "0a1b2c";

[[noreturn]] void fail(const std::string& address, const char* what) {
    std::fprintf(stderr, "[%s]: %s\n", address.c_str(), what);
    std::abort();
}

std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find('\0', begin);
        parts.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return parts;
        begin = end + 1;
    }
}

std::string unescape(const std::string& text, bool& markup) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<' || c == '>' || c == '"' || c == '\'') markup = true;
        if (c != '&') {
            plain += c;
            continue;
        }
        const std::size_t end = text.find(';', i);
        const std::string entity = end == std::string::npos ? std::string() : text.substr(i, end - i + 1);
        if (entity == "&amp;")
            plain += '&';
        else if (entity == "&lt;")
            plain += '<';
        else if (entity == "&gt;")
            plain += '>';
        else if (entity == "&quot;")
            plain += '"';
        else if (entity == "&apos;")
            plain += '\'';
        else
            markup = true;  // a bare "&" the escaping let through
        if (end != std::string::npos) i = end;
    }
    return plain;
}

void checkToken(const std::string& address) {
    const std::string value =
        pings::prop20Value(address, kEndpoint, kToken, "markerthirtee", "markerfourteen");
    if (value != kToken) return;
    // Read again by another route: the text after "https://" up to the first character that can end
    // or confuse the authority must be the host, with at most a port after it.
    std::string scheme = address.substr(0, 8);
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme != "https://") fail(address, "the token for another scheme");
    const std::size_t end = address.find_first_of("/\\?#@", 8);
    if (end != std::string::npos && (address[end] == '\\' || address[end] == '@'))
        fail(address, "the token for an authority a splitter may read otherwise");
    const auto parts = address::splitAddress(address);
    if (!parts || parts->host != "metrics.example" || parts->hasUserInfo)
        fail(address, "the token for another host");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    std::vector<std::string> in = pieces(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    in.resize(10);
    checkToken(in[0]);

    pings::PingValues values;
    values.postStatusAddress = in[0];
    values.visitorId = in[1];
    values.prop20 = pings::prop20Value(in[0], kEndpoint, kToken, "markerthirtee", "markerfourteen");
    values.installMethod = in[2];
    values.country = in[3];
    if (flags & 1) values.version = in[4];
    if (flags & 2) values.architectureLabel = in[5];
    if (flags & 4) values.oldVersion = in[6];
    values.oldVersion64 = in[7];
    values.is64BitProcess = (flags & 8) != 0;
    values.products = in[8];
    // A long removal report reaches the body's bound with short inputs.
    values.removalReport = (flags & 16) != 0 ? std::string(1500, 'r') + in[9] : in[9];
    const pings::BuiltPing built = pings::buildPingBody(values);
    const pings::PingBody& body = built.body;

    // The collector's order: the fixed fields, then the ones that depend on the values.
    static const std::vector<std::string> kOrder = {
        "sc_xml_ver", "reportsuiteid", "visitorid", "prop21",   "prop20", "pagename", "evar42",
        "evar24",     "evar25",        "evar2",     "evar15",   "evar40", "evar26",   "evar27",
        "evar28",     "evar4",         "evar5",     "evar6",    "evar7",  "evar8",    "events",
        "evar17",     "evar18",        "evar19",    "evar29",   "evar30", "evar31",   "evar33",
        "evar34",     "evar43",        "evar50",    "products", "list1"};
    std::size_t at = 0;
    for (const auto& field : body.fields()) {
        while (at < kOrder.size() && kOrder[at] != field.name) ++at;
        if (at == kOrder.size()) fail(in[0], "a field out of order");
        ++at;
    }
    const std::string text = body.text();
    if (body.has("list1") && text.size() > pings::PingBody::kMaxLength) fail(in[0], "list1 past the bound");
    const bool reported = !values.removalReport.empty();
    if (reported != (built.removalListDropped || body.has("list1")) ||
        (built.removalListDropped && body.has("list1"))) {
        fail(in[0], "list1 neither sent nor dropped, or both");
    }

    // The document reads back as the fields, each value's markup escaped.
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <request> ";
    if (text.compare(0, header.size(), header) != 0) fail(in[0], "no header");
    std::size_t position = header.size();
    for (const auto& field : body.fields()) {
        const std::string open = "<" + field.name + ">";
        const std::string close = "</" + field.name + ">";
        if (text.compare(position, open.size(), open) != 0)
            fail(in[0], "a field does not open where it should");
        position += open.size();
        const std::size_t end = text.find('<', position);
        if (end == std::string::npos || text.compare(end, close.size(), close) != 0) {
            fail(in[0], "a value holds markup");
        }
        bool markup = false;
        if (unescape(text.substr(position, end - position), markup) != field.value || markup) {
            fail(in[0], "a value does not read back");
        }
        position = end + close.size();
    }
    if (text.substr(position) != "</request>") fail(in[0], "text after the fields");
    return 0;
}
