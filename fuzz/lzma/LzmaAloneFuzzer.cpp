// Arbitrary bytes through the LZMA "alone" decoder, which works on a package's bytes while they
// arrive, before their digest is checked. The first byte chooses a read size; the rest is the stream.
// The stream is decoded three times, with reads of 1 byte, of the chosen size and of 4 KiB: where the
// network cuts the bytes must change neither whether the stream decodes nor what it decodes to.
//
// The header's dictionary size is taken modulo kDictionaryBound + 1, so that the allocation path is
// covered over its whole range of small and large dictionaries without a 4 GiB request ending the
// run as out of memory; the output is bounded the same way, by a writer that abandons the decoding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "lzma/LzmaAloneDecoder.h"

namespace {

constexpr std::uint32_t kDictionaryBound = 1u << 24;
constexpr std::size_t kOutputBound = 1u << 20;
constexpr std::size_t kHeaderSize = 13;

struct TooLong {};

struct Outcome {
    std::string verdict;  // "" when the stream decoded
    std::uint64_t returned = 0;
    std::vector<unsigned char> output;
};

Outcome decode(const std::vector<unsigned char>& stream, std::size_t readSize) {
    Outcome outcome;
    std::size_t position = 0;
    const lzma::ReadFunction read = [&](void* buffer, std::size_t capacity) -> std::size_t {
        if (capacity == 0) std::abort();  // a read that can never make progress
        const std::size_t size = std::min({capacity, readSize, stream.size() - position});
        if (size > 0) std::memcpy(buffer, stream.data() + position, size);
        position += size;
        return size;
    };
    const lzma::WriteFunction write = [&](const void* data, std::size_t size) {
        if (size == 0) std::abort();  // nothing to write is never handed over
        const auto* bytes = static_cast<const unsigned char*>(data);
        const std::size_t room = kOutputBound - outcome.output.size();
        outcome.output.insert(outcome.output.end(), bytes, bytes + std::min(size, room));
        if (size > room) throw TooLong{};
    };
    try {
        outcome.returned = lzma::decodeAlone(read, write);
        if (outcome.returned != outcome.output.size()) std::abort();  // the count is what was written
    } catch (const TooLong&) {
        outcome.verdict = "too long";
    } catch (const lzma::DecodeError& error) {
        outcome.verdict = std::string("error: ") + error.what();
        if (outcome.verdict.size() == 7) std::abort();  // a refusal says why
    }
    return outcome;
}

[[noreturn]] void differ(std::size_t readSize, const Outcome& a, const Outcome& b, const char* what) {
    std::fprintf(stderr, "reads of 1 and %zu bytes differ in the %s: [%s] %zu bytes, [%s] %zu bytes\n",
                 readSize, what, a.verdict.c_str(), a.output.size(), b.verdict.c_str(), b.output.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t chosen = std::size_t{data[0]} + 1;
    std::vector<unsigned char> stream(data + 1, data + size);
    if (stream.size() >= kHeaderSize) {
        std::uint32_t dictionary = 0;
        for (int i = 4; i >= 1; --i) dictionary = (dictionary << 8) | stream[i];
        dictionary %= kDictionaryBound + 1;
        for (int i = 1; i <= 4; ++i) stream[i] = static_cast<unsigned char>(dictionary >> (8 * (i - 1)));
    }
    const Outcome single = decode(stream, 1);
    for (const std::size_t readSize : {chosen, std::size_t{4096}}) {
        const Outcome other = decode(stream, readSize);
        if (other.verdict.empty() != single.verdict.empty()) differ(readSize, single, other, "verdict");
        if (single.verdict.empty()) {
            if (other.output != single.output) differ(readSize, single, other, "output");
            if (other.returned != single.returned) differ(readSize, single, other, "count");
        } else {
            // A refused stream's output is thrown away, and the SDK hands over less of it when it
            // finds the fault inside a larger read; but no byte it did hand over may differ.
            const std::size_t common = std::min(single.output.size(), other.output.size());
            if (!std::equal(single.output.begin(), single.output.begin() + common, other.output.begin())) {
                differ(readSize, single, other, "output before the refusal");
            }
        }
    }
    return 0;
}
