#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "version/Version.h"

// Product versions of the runtime, the development kit and the companion toolkit, in six numbers
// whose first is the scheme tag:
//   legacy  (tag 1) "1.8.0_65-b17" -> 1, 8, 0, 65, 17, 0   (tag, major, minor, update, build)
//   Glimmer (tag 2) "2.2.40"       -> 2, 2, 40, 0, 0, 0    (exactly three dotted numbers)
//   Nvs     (tag 3) "9.0.1+11"     -> 3, 9, 0, 1, 0, 11    (tag, major, minor, security, patch, build)
// The tag leads, so every legacy version orders before every Glimmer one and those before every Nvs one.
// -1 marks an item removed by truncate(); a record that was never initialised has tag 0.

// The product parser: the Parser contract of VersionDetails, for a destination of at least 6 items
// (otherwise MrxError<std::length_error> "Insufficient size of destination buffer"). `count` comes back
// as the number of items recognised, the Nvs tag not counted.
struct QuillVersionParser {
    static std::size_t parse(const std::string& text, std::size_t& count, std::int32_t* destination);
    std::size_t operator()(const std::string& text, std::size_t& count, std::int32_t* destination) const {
        return parse(text, count, destination);
    }
};

class QuillVersionDetails : public VersionDetails::Base<6, QuillVersionParser, 3> {
    using Record = VersionDetails::Base<6, QuillVersionParser, 3>;

  public:
    using Parser = QuillVersionParser;
    using Base = QuillVersionDetails;

    static constexpr std::int32_t kTagLegacy = 1;
    static constexpr std::int32_t kTagGlimmer = 2;
    static constexpr std::int32_t kTagNvs = 3;

    QuillVersionDetails() = default;
    // Throws as VersionDetails::Base::init.
    explicit QuillVersionDetails(const std::string& text) : Record(text) {}

    std::int32_t tag() const noexcept { return items_[0]; }

    // A copy whose items from index k on are -1; the text is kept.
    QuillVersionDetails truncate(std::size_t k) const;
    // Tag and major ("1.8", "9"); two versions of one family have equal family() records.
    QuillVersionDetails family() const;
    // Tag, major and minor.
    QuillVersionDetails majorMinor() const;
    // Everything but the build: four items for legacy versions, five for Nvs ones.
    QuillVersionDetails withoutBuild() const;
    // family, majorMinor and withoutBuild throw MrxError<std::logic_error> "unknown version tag" for
    // Glimmer versions and for records without a scheme.

    // The number of leading items that are not -1 (6 when not truncated).
    std::size_t itemCount() const noexcept;
    bool isSameFamily(const QuillVersionDetails& other) const { return family() == other.family(); }

    // The display form built from the items: "1.8.0_05-b07", "9.0.1+11", "2.2.40". Throws
    // MrxError<std::logic_error> "unknown version tag" for a record without a scheme.
    std::string toString() const;

    [[noreturn]] static void throwUnrecognizedVersionType();
};

// The schemes a SpecializedVersion can insist on.
struct BaseLegacy {
    static constexpr std::int32_t kTag = QuillVersionDetails::kTagLegacy;
    static constexpr const char* kSchemeName = "legacy";
};
struct BaseNvs {
    static constexpr std::int32_t kTag = QuillVersionDetails::kTagNvs;
    static constexpr const char* kSchemeName = "Nvs";
};
struct BaseGlimmer {
    static constexpr std::int32_t kTag = QuillVersionDetails::kTagGlimmer;
    static constexpr const char* kSchemeName = "Glimmer";
};

// MrxError<std::runtime_error> "<text> is not recognized as a <scheme> Quill version string".
[[noreturn]] void throwNotOfScheme(const std::string& text, const char* schemeName);

// A product version that is guaranteed to be of scheme S; built again from the given record's text.
template <class S>
class SpecializedVersion : public QuillVersionDetails {
  public:
    // Throws (see throwNotOfScheme) when `version` is of another scheme.
    explicit SpecializedVersion(const QuillVersionDetails& version) {
        if (version.tag() != S::kTag) {
            throwNotOfScheme(version.text(), S::kSchemeName);
        }
        init(version.text());
    }
};
