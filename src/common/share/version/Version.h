#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "errors/MrxError.h"

// Version texts turned into fixed-size records of signed numbers, so that ordering is a plain
// lexicographic comparison. The dotted parser and the record template are shared by the four-part
// versions below and by the product versions of QuillVersion.h. The functions keep no state.
namespace VersionDetails {

// The value of one dotted piece: not empty, starting with a decimal digit, wholly one decimal
// number that fits a signed 32-bit integer ("08" reads as 8). Throws MrxError<std::runtime_error>
// "Failed to recognize version component in [<piece>]" for anything else.
std::int32_t parseComponent(const std::string& piece);
// The same test without the exception: false, and `value` untouched, for a piece that is not a number.
bool tryParseComponent(const std::string& piece, std::int32_t& value) noexcept;

// Reads up to `count` dotted numbers from the start of `text` into `destination`, stopping at the
// first piece that is not a number. On return `count` is the number of numbers written; the result
// is the number of characters at the end of `text` that were not recognised. A capacity of 0
// throws MrxError<std::length_error> "Destination buffer can't be empty".
struct Parser {
    static std::size_t parse(const std::string& text, std::size_t& count, std::int32_t* destination);
    std::size_t operator()(const std::string& text, std::size_t& count, std::int32_t* destination) const {
        return parse(text, count, destination);
    }
};

// Throw the two failures of Base::init; shared by every instance of the template.
[[noreturn]] void throwNotParsedCompletely(const std::string& text, std::size_t unrecognised);
[[noreturn]] void throwTooShort(const std::string& text);

// A record of N numbers read by parser P from a text that must yield at least M of them. Items are 0
// until a text is recognised; the text is kept as given and takes no part in comparison.
template <std::size_t N, class P, std::size_t M>
class Base {
  public:
    static constexpr std::size_t kItemCount = N;
    using Items = std::array<std::int32_t, N>;

    Base() = default;
    // Throws as init does.
    explicit Base(const std::string& text) { init(text); }

    // Parses `text` into this record. Throws MrxError<std::runtime_error> when the text is not
    // recognised to its end or yields fewer than M numbers; the record must then be discarded.
    void init(const std::string& text) {
        items_.fill(0);
        std::size_t count = N;
        const std::size_t unrecognised = P()(text, count, items_.data());
        if (unrecognised != 0) {
            throwNotParsedCompletely(text, unrecognised);
        }
        if (count < M) {
            throwTooShort(text);
        }
        text_ = text;
    }

    const Items& items() const noexcept { return items_; }
    // Throws std::out_of_range for an index not below N.
    std::int32_t item(std::size_t index) const { return items_.at(index); }
    const std::string& text() const noexcept { return text_; }

    friend bool operator<(const Base& a, const Base& b) { return a.items_ < b.items_; }
    friend bool operator>(const Base& a, const Base& b) { return b.items_ < a.items_; }
    friend bool operator<=(const Base& a, const Base& b) { return !(b.items_ < a.items_); }
    friend bool operator>=(const Base& a, const Base& b) { return !(a.items_ < b.items_); }
    friend bool operator==(const Base& a, const Base& b) { return a.items_ == b.items_; }
    friend bool operator!=(const Base& a, const Base& b) { return !(a.items_ == b.items_); }

  protected:
    Items items_{};
    std::string text_;
};

// Four dotted numbers, all required: "2.8.65.17".
using FourPartVersion = Base<4, Parser, 4>;

}  // namespace VersionDetails
