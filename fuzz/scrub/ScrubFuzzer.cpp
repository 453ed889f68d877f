// The input is a baseline document in a line form: one family per line,
// "<id>|<default 0/1>|<baseline>|<latest>|<min>:<max>,<min>:<max>...", and after a line "--" the
// versions to classify, one a line. The whole input is also searched as an MSI command line.
//
// This pipe-separated form stands in for the downloaded baselines XML, which only the Windows build
// parses (with MSXML): the target starts from the family nodes that parsing yields and never reaches
// the XML itself, which cannot run under libFuzzer. Keep the seed corpus: from an empty one
// the target plateaus at about a third of the coverage it reaches from the seeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "QuillScrub/SecurityBaselines.h"
#include "partner/PartnerOffer.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(separator, begin);
        pieces.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return pieces;
        begin = end + 1;
    }
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string address = partner::ExtractPartnerAddress(input, "SPWEB=");
    check(address.size() <= partner::kMaxPartnerAddress);
    check(address.find(' ') == std::string::npos);

    std::vector<qscrub::BaselineFamilyNode> families;
    std::vector<std::string> versions;
    bool classifying = false;
    for (const std::string& line : split(input, '\n')) {
        if (line == "--") {
            classifying = true;
            continue;
        }
        if (classifying) {
            versions.push_back(line);
            continue;
        }
        const std::vector<std::string> fields = split(line, '|');
        qscrub::BaselineFamilyNode node;
        node.hasId = !fields[0].empty();
        node.id = fields[0];
        node.isDefault = fields.size() > 1 && fields[1] == "1";
        if (fields.size() > 2) node.baselineVersion = fields[2];
        if (fields.size() > 3) node.latestVersion = fields[3];
        if (fields.size() > 4 && !fields[4].empty()) {
            for (const std::string& range : split(fields[4], ',')) {
                const std::vector<std::string> bounds = split(range, ':');
                node.ranges.push_back({bounds[0], bounds.size() > 1 ? bounds[1] : std::string()});
            }
        }
        families.push_back(node);
    }

    qscrub::SecurityBaselines baselines;
    try {
        baselines = qscrub::SecurityBaselines(families);
    } catch (const std::exception&) {
        return 0;  // an inconsistent document is refused as a whole
    }
    for (const auto& [family, entry] : baselines.families()) {
        check(entry.baseline <= entry.latest);
        check(entry.rangeBounds.size() % 2 == 0);
        for (std::size_t i = 1; i < entry.rangeBounds.size(); ++i)
            check(entry.rangeBounds[i - 1] <= entry.rangeBounds[i]);
        if (!entry.rangeBounds.empty()) check(entry.rangeBounds.back() < entry.baseline);
        check(!(family > baselines.highestFamily()));
    }
    for (const std::string& text : versions) {
        try {
            const QuillVersionDetails version(text);
            const qscrub::Classification outcome = baselines.classify(version);
            const bool current = baselines.isCurrent(version);
            if (outcome == qscrub::Classification::BelowBaseline) check(!current);
            if (outcome == qscrub::Classification::Latest || outcome == qscrub::Classification::Current ||
                outcome == qscrub::Classification::AboveLatest)
                check(current);
        } catch (const std::exception&) {
            // Not a version, or one without a family.
        }
    }
    return 0;
}
