#pragma once

// Mutated copies of a document for the parsers that cannot run under libFuzzer (MSXML under Wine): a
// bounded, seeded run, so that a failing document is found again from its seed and number.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace testxml {

class Mutator {
  public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    // The next mutated copy of one of `seeds`: one to four edits, each a flipped, inserted or removed
    // byte, a piece of markup put in, a span copied elsewhere or removed, or the end cut off.
    std::string next(const std::vector<std::string>& seeds) {
        std::string text = seeds[pick(seeds.size())];
        const std::size_t edits = 1 + pick(4);
        for (std::size_t i = 0; i < edits; ++i) edit(text);
        return text;
    }

  private:
    std::size_t pick(std::size_t bound) {
        return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }

    void edit(std::string& text) {
        static const char* const kMarkup[] = {"<",
                                              ">",
                                              "&",
                                              "\"",
                                              "'",
                                              "</",
                                              "/>",
                                              "<!--",
                                              "-->",
                                              "<![CDATA[",
                                              "]]>",
                                              "&amp;",
                                              "&#0;",
                                              "&#x110000;",
                                              "&undefined;",
                                              "\xC3",
                                              "\xFF\xFE",
                                              "<?xml version=\"1.0\"?>",
                                              "xmlns:a=\"x\"",
                                              "<a:b>",
                                              "<!DOCTYPE d [<!ENTITY e \"eeeeeeee\">]>",
                                              "&e;",
                                              " id=\"\""};
        const std::size_t at = pick(text.size() + 1);
        switch (pick(7)) {
            case 0:
                if (!text.empty()) text[at % text.size()] ^= static_cast<char>(1u << pick(8));
                break;
            case 1:
                text.insert(at, 1, static_cast<char>(pick(256)));
                break;
            case 2:
                if (at < text.size()) text.erase(at, 1);
                break;
            case 3:
                text.insert(at, kMarkup[pick(sizeof(kMarkup) / sizeof(kMarkup[0]))]);
                break;
            case 4: {
                const std::size_t from = pick(text.size() + 1);
                const std::string span = text.substr(from, pick(64));
                text.insert(at, span);
                break;
            }
            case 5:
                text.erase(at, pick(64));
                break;
            default:
                text.resize(at);
        }
    }

    std::mt19937 random_;
};

// Feeds `count` mutated copies of `seeds`, from `seed`, to `parse` (the copy and its number). Each must
// end in a result or in the documented std::runtime_error; anything else fails the test with the seed
// and the number that find the document again. Both ends must occur, or the mutations miss what they
// are for.
inline void runMutated(std::uint32_t seed, const std::vector<std::string>& seeds, int count,
                       const std::function<void(const std::string& text, int number)>& parse) {
    Mutator mutator(seed);
    int parsed = 0;
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        const std::string text = mutator.next(seeds);
        try {
            parse(text, i);
            ++parsed;
        } catch (const std::runtime_error&) {
            ++refused;
        } catch (...) {
            ADD_FAILURE() << "seed " << seed << " document " << i << ": an undocumented exception";
        }
    }
    EXPECT_GT(parsed, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace testxml
