#include "BaselinesDocument.h"

#include <windows.h>

#include "sysinfo/ComInitializer.h"
#include "net/HttpConnection.h"
#include "xml/XmlElement.h"
#include "log/Logger.h"
#include "quill/BuildSettings.h"

namespace qscrub {

namespace {

std::string attribute(const xml::Element& element, const char* name) {
    const auto found = element.attributes().find(name);
    return found == element.attributes().end() ? std::string() : found->second;
}

}  // namespace

std::string baselinesAddress() {
#ifdef QUILL_TEST_BASELINE_ADDRESS
    char value[2048];
    const DWORD length = GetEnvironmentVariableA("QUILL_TEST_BASELINE_URL", value, sizeof(value));
    // The call returns 0 for an unset variable and, when the buffer is too small, the size it
    // needs. A value of 2047 characters still fits; one of 2048 returns 2049 and the built-in
    // address is used.
    if (length > 0 && length < sizeof(value)) return std::string(value, length);
#endif
    return quill::build::kBaselineUrl;
}

std::string downloadBaselinesFile(const std::string& address) {
    HttpConnection request(address);
    request.setUserAgent("QuillScrub");
    return HttpConnection::connect(request, true).saveToString();
}

std::vector<BaselineFamilyNode> readBaselineFamilies(const std::string& document) {
    // Declared before the XML elements so that it is destroyed after them.
    ComInitializer com;
    const xml::Element root = xml::Element::load(document);
    std::vector<BaselineFamilyNode> families;
    for (const xml::Element& family : root.selectElements("/qvmVersions/family")) {
        BaselineFamilyNode node;
        const auto& attributes = family.attributes();
        // Kept apart from the value, since a missing id and an empty one both read as an empty
        // string.
        node.hasId = attributes.count("id") != 0;
        node.id = attribute(family, "id");
        // Presence alone counts; the attribute's value is not looked at.
        node.isDefault = attributes.count("default") != 0;
        node.baselineVersion = attribute(family, "baselineVersion");
        node.latestVersion = attribute(family, "latestVersion");
        for (const xml::Element& range : family.selectElements("ranges/range")) {
            node.ranges.push_back({attribute(range, "minVersion"), attribute(range, "maxVersion")});
        }
        families.push_back(std::move(node));
    }
    return families;
}

SecurityBaselines loadSecurityBaselines(const std::string& address) {
    return SecurityBaselines(readBaselineFamilies(downloadBaselinesFile(address)));
}

}  // namespace qscrub
