#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Builds small zip archives in memory for the tests, with switches for the malformed forms the reader
// must survive.
namespace ziptest {

struct Entry {
    Entry(std::string name, std::string data, bool deflate = false)
        : name(std::move(name)), data(std::move(data)), deflate(deflate) {}

    std::string name;
    std::string data;
    bool deflate = false;
    // Size written to the headers instead of the data's, when not negative.
    std::int64_t recordedSize = -1;
    // Compressed bytes kept, when not negative (the recorded compressed size follows).
    std::int64_t keepCompressed = -1;
    std::uint16_t flags = 0;
    std::uint16_t method = 0xFFFF;  // the method written instead of 0 or 8, when not 0xFFFF
    std::string extra;              // appended to the central header's extra field
};

struct Options {
    std::string prefix;               // bytes before the archive; offsets stay relative to the archive
    std::int32_t recordedCount = -1;  // entry count of the end record, when not negative
    std::string comment;
    std::string trailing;  // bytes after the end record and its comment
    bool zip64 = false;    // ZIP64 end record and locator, and 64-bit sizes and offsets in the headers
    std::int64_t directorySizeDelta = 0;    // added to the recorded central directory size
    std::int64_t directoryOffsetDelta = 0;  // added to the recorded central directory offset
};

std::string deflateRaw(const std::string& data);
std::string buildArchive(const std::vector<Entry>& entries, const Options& options = Options());

}  // namespace ziptest
