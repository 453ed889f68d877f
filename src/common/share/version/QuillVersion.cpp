/*
 * Turns product version texts into six-number records and builds display texts from them. The
 * dotted parser reads up to three leading numbers, and the first of them selects the scheme. For
 * legacy and Nvs versions a table of matchers then takes the rest of the text apart from left to
 * right. Parsing reports leftover characters as a count, which the record's init turns into an
 * exception. Truncated copies mark removed items with -1, which itemCount and toString rely on.
 */
#include "version/QuillVersion.h"

#include <cstdio>

namespace {

// Item indexes of the record.
constexpr std::size_t kLegacyMinor = 2;
constexpr std::size_t kLegacyUpdate = 3;
constexpr std::size_t kLegacyBuild = 4;
constexpr std::size_t kNvsSecurity = 3;
constexpr std::size_t kNvsPatch = 4;
constexpr std::size_t kNvsBuild = 5;
// Marks a grammar element that is consumed but stored nowhere, such as a qualifier.
constexpr std::size_t kNoTarget = static_cast<std::size_t>(-1);

// One element of a scheme's suffix grammar: how many characters at the start of the tail it takes
// (0 for none) and the number it yields for its target item.
struct TailMatch {
    std::size_t consumed = 0;
    std::int32_t value = 0;
};
using TailMatcher = TailMatch (*)(const std::string& tail);

// When nothing matches, a mandatory element ends the walk, while an optional one is passed over.
struct TailItem {
    std::size_t target;
    bool mandatory;
    TailMatcher match;
};

// `tail` from `begin` up to the first of `stops` after it (or its end), when that is a component.
TailMatch componentUpTo(const std::string& tail, std::size_t begin, const char* stops,
                        bool zeroAllowed = true) {
    // `begin` must not exceed the tail's size, or substr throws. For "_65-b17" with begin 1 and
    // stop "-", the piece is "65", 3 characters are consumed and the value is 65. The stop
    // character stays in the tail for the next matcher.
    const std::size_t end = tail.find_first_of(stops, begin);
    const std::string piece = tail.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    TailMatch match;
    std::int32_t value = 0;
    if (VersionDetails::tryParseComponent(piece, value) && (zeroAllowed || value != 0)) {
        match.consumed = begin + piece.size();
        match.value = value;
    }
    return match;
}

// "-b<build>" with a build other than 0, at the start of `text`.
TailMatch legacyBuild(const std::string& tail) {
    if (tail.size() <= 2 || tail.compare(0, 2, "-b") != 0) {
        return {};
    }
    return componentUpTo(tail, 2, "-", false);
}

TailMatch legacyMinor(const std::string& tail) { return componentUpTo(tail, 0, "_-"); }

TailMatch legacyUpdate(const std::string& tail) {
    return tail[0] == '_' ? componentUpTo(tail, 1, "-") : TailMatch{};
}

// Qualifier segments such as "-ea" before the build segment, or all of them when there is none.
TailMatch legacyQualifiers(const std::string& tail) {
    // Steps from dash to dash until a valid build segment starts: "-ea-b17" consumes 3 characters
    // and leaves "-b17". A segment like "-b0", which legacyBuild refuses, is passed over as a
    // qualifier.
    if (tail[0] != '-') {
        return {};
    }
    std::size_t position = 0;
    while (position < tail.size()) {
        const std::string rest = tail.substr(position);
        if (legacyBuild(rest).consumed != 0) {
            break;
        }
        const std::size_t next = tail.find('-', position + 1);
        position = next == std::string::npos ? tail.size() : next;
    }
    TailMatch match;
    // A lone dash is no qualifier, so "-" and the first dash of "--b17" consume nothing and the
    // text stays unrecognised.
    match.consumed = position == 1 ? 0 : position;
    return match;
}

TailMatch nvsSecurity(const std::string& tail) { return componentUpTo(tail, 0, "-+"); }

TailMatch nvsPatch(const std::string& tail) {
    return tail[0] == '.' ? componentUpTo(tail, 1, "-+") : TailMatch{};
}

TailMatch nvsPreRelease(const std::string& tail) {
    TailMatch match;
    if (tail.size() > 1 && tail[0] == '-') {
        // Without a "+" the pre-release part runs to the end of the text, dots and further dashes
        // included.
        const std::size_t plus = tail.find('+', 1);
        match.consumed = plus == std::string::npos ? tail.size() : plus;
    }
    return match;
}

TailMatch nvsBuild(const std::string& tail) {
    return tail.size() > 1 && tail[0] == '+' ? componentUpTo(tail, 1, "-", false) : TailMatch{};
}

TailMatch nvsTrailer(const std::string& tail) {
    TailMatch match;
    if (tail.size() > 1 && tail[0] == '-') {
        match.consumed = tail.size();
    }
    return match;
}

// Table order is the order in which the parts may appear. The qualifiers come before the build
// because their matcher stops where a build begins.
const TailItem kLegacyTail[] = {
    {kLegacyMinor, true, legacyMinor},
    {kLegacyUpdate, false, legacyUpdate},
    {kNoTarget, false, legacyQualifiers},
    {kLegacyBuild, false, legacyBuild},
};

const TailItem kNvsTail[] = {
    {kNvsSecurity, true, nvsSecurity}, {kNvsPatch, false, nvsPatch},   {kNoTarget, false, nvsPreRelease},
    {kNvsBuild, false, nvsBuild},      {kNoTarget, false, nvsTrailer},
};

// Walks the items once each over the shrinking tail; the result is what is left of it.
template <std::size_t K>
std::size_t parseTail(std::string tail, const TailItem (&items)[K], std::size_t first, std::size_t& count,
                      std::int32_t* destination) {
    // Legacy "0_65-b17" shrinks to "_65-b17", then "-b17", then nothing, storing 0, 65 and 17. The
    // matchers read tail[0], so the loop ends once the tail is empty.
    for (std::size_t i = first; i < K && !tail.empty(); ++i) {
        const TailMatch match = items[i].match(tail);
        if (match.consumed == 0) {
            if (items[i].mandatory) {
                break;
            }
            continue;
        }
        if (items[i].target != kNoTarget) {
            destination[items[i].target] = match.value;
        }
        // Elements without a target count too, so `count` can exceed the number of values stored.
        ++count;
        tail.erase(0, match.consumed);
    }
    return tail.size();
}

// Pads to at least two digits: 5 gives "05", 131 stays "131".
std::string twoDigits(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(value));
    return text;
}

}  // namespace

std::size_t QuillVersionParser::parse(const std::string& text, std::size_t& count,
                                      std::int32_t* destination) {
    if (count < 6) {
        MRX_THROW(std::length_error, "Insufficient size of destination buffer");
    }
    // Numbers go to a local array first, because Nvs values move up one place behind the tag and
    // the scheme is not known yet.
    std::int32_t numbers[3] = {0, 0, 0};
    std::size_t accepted = 3;
    std::size_t unrecognised = VersionDetails::Parser::parse(text, accepted, numbers);
    count = 0;
    if (accepted == 0) {
        return text.size();
    }
    const std::int32_t first = numbers[0];
    const bool legacy = first == 1;
    const bool glimmer = first == 2;
    const bool nvs = first >= 9;
    if (!legacy && !glimmer && !nvs) {
        return text.size();
    }
    // A legacy major below 1 is refused by parsing again with room for one number: "1.0.5" yields
    // count 1 and 4 unrecognised characters.
    if (legacy && accepted >= 2 && numbers[1] < 1) {
        count = 1;
        return VersionDetails::Parser::parse(text, count, destination);
    }
    std::size_t next = 0;
    // Legacy and Glimmer texts start with their own tag number. Nvs texts do not, so 9, 0, 1 is
    // stored as 3, 9, 0, 1.
    if (nvs) {
        destination[next++] = QuillVersionDetails::kTagNvs;
    }
    for (std::size_t i = 0; i < accepted; ++i) {
        destination[next++] = numbers[i];
        ++count;
    }
    if (unrecognised == 0) {
        return 0;
    }
    if (glimmer || accepted < 2) {
        return unrecognised;
    }
    // After two numbers the tail begins with the third piece, its dot already consumed; after
    // three it begins with the dot.
    const std::string tail = text.substr(text.size() - unrecognised);
    if (legacy) {
        return parseTail(tail, kLegacyTail, 0, count, destination);
    }
    // With three dotted numbers the third already is the security number.
    return parseTail(tail, kNvsTail, accepted == 3 ? 1 : 0, count, destination);
}

// Since -1 sorts below 0, a truncated record orders before a full one with the same leading items;
// compare records cut at the same index. A `k` of 6 or more changes nothing.
QuillVersionDetails QuillVersionDetails::truncate(std::size_t k) const {
    QuillVersionDetails copy = *this;
    for (std::size_t i = k; i < kItemCount; ++i) {
        copy.items_[i] = -1;
    }
    return copy;
}

QuillVersionDetails QuillVersionDetails::family() const {
    if (tag() != kTagLegacy && tag() != kTagNvs) {
        throwUnrecognizedVersionType();
    }
    return truncate(2);
}

QuillVersionDetails QuillVersionDetails::majorMinor() const {
    if (tag() != kTagLegacy && tag() != kTagNvs) {
        throwUnrecognizedVersionType();
    }
    return truncate(3);
}

QuillVersionDetails QuillVersionDetails::withoutBuild() const {
    if (tag() != kTagLegacy && tag() != kTagNvs) {
        throwUnrecognizedVersionType();
    }
    // These are the build's own indexes, 4 for legacy and 5 for Nvs, so the cut starts exactly
    // there.
    return truncate(tag() == kTagLegacy ? 4 : 5);
}

std::size_t QuillVersionDetails::itemCount() const noexcept {
    std::size_t count = 0;
    while (count < kItemCount && items_[count] != -1) {
        ++count;
    }
    return count;
}

// Minor and security numbers appear even when 0 and vanish only when truncated, whereas update,
// patch and build are also left out when 0. Qualifiers are not stored, so "1.8.0_65-ea-b17" comes
// back as "1.8.0_65-b17".
std::string QuillVersionDetails::toString() const {
    std::string text;
    switch (tag()) {
        case kTagLegacy:
            text = std::to_string(items_[0]);
            if (items_[1] >= 0) text += "." + std::to_string(items_[1]);
            if (items_[2] >= 0) text += "." + std::to_string(items_[2]);
            if (items_[3] > 0) text += "_" + twoDigits(items_[3]);
            if (items_[4] > 0) text += "-b" + twoDigits(items_[4]);
            break;
        case kTagNvs:
            text = std::to_string(items_[1]);
            if (items_[2] >= 0) text += "." + std::to_string(items_[2]);
            if (items_[3] >= 0) text += "." + std::to_string(items_[3]);
            if (items_[4] > 0) text += "." + std::to_string(items_[4]);
            if (items_[5] > 0) text += "+" + std::to_string(items_[5]);
            break;
        case kTagGlimmer:
            text =
                std::to_string(items_[0]) + "." + std::to_string(items_[1]) + "." + std::to_string(items_[2]);
            break;
        default:
            throwUnrecognizedVersionType();
    }
    return text;
}

void QuillVersionDetails::throwUnrecognizedVersionType() {
    // Reported under the name the log's readers know (Base names this class).
    throw makeMrxError<std::logic_error>(
        std::string("unknown version tag"),
        SourceLocation(srcloc::withoutExtension(__FILE__),
                       "QuillVersionDetails::Base::throwUnrecognizedVersionType", __LINE__));
}

void throwNotOfScheme(const std::string& text, const char* schemeName) {
    MRX_THROW(std::runtime_error,
              text << " is not recognized as a " << schemeName << " Quill version string");
}
