#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>

// Decodes one stream of the LZMA "alone" format: a 13-byte header (5 bytes of properties, the
// uncompressed size as a 64-bit little-endian number, all ones when unknown), then the LZMA data.
// A stream of known size ends after that many bytes (an end marker may follow); data that runs on past
// the size is refused, whatever the reads. A stream of unknown size must end with the end marker. Memory: the
// header's dictionary size plus one input buffer.
namespace lzma {

// A stream that does not decode: bad header, corrupt data, truncation, or not enough memory.
class DecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Fills up to `capacity` bytes and returns how many; 0 means the input has ended.
using ReadFunction = std::function<std::size_t(void* buffer, std::size_t capacity)>;
// Takes the next `size` decoded bytes; may throw to abandon the decoding.
using WriteFunction = std::function<void(const void* data, std::size_t size)>;

// Decodes the whole stream; returns the number of bytes written. Throws MrxError<DecodeError>, or
// whatever `read` and `write` throw. Bytes after the end of the stream are not read.
std::uint64_t decodeAlone(const ReadFunction& read, const WriteFunction& write);

}  // namespace lzma
