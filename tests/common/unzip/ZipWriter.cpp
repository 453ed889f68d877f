/*
 * Builds zip archives in memory, byte by byte, including deliberately wrong ones. buildArchive
 * goes through the entries once, appending local headers and data to one string and the matching
 * central headers to another, then joins them and adds the end records. Entry and Options can
 * override single recorded values, while the rest of the archive stays consistent with the real
 * data. The put functions write numbers low byte first, as the format demands.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace ziptest {

namespace {

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
// Low half first: 0x04034B50 becomes the bytes 50 4B 03 04.
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace

// Returns a bare deflate stream as zip entries hold it. The negative window size leaves out the
// zlib header and checksum.
std::string deflateRaw(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound gives the largest possible result, so one call with Z_FINISH is enough and any
    // status but Z_STREAM_END is an error.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // total_out is read before the stream is ended, and the status is checked only afterwards, so
    // that the stream is freed on failure too.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate failed");
    }
    return out;
}

std::string buildArchive(const std::vector<Entry>& entries, const Options& options) {
    std::string archive;
    std::string directory;
    for (const Entry& entry : entries) {
        std::string stored = entry.deflate ? deflateRaw(entry.data) : entry.data;
        // A negative value keeps everything. The cut comes before compressedSize is taken, so the
        // headers record the shortened length.
        if (entry.keepCompressed >= 0) {
            stored.resize(static_cast<std::size_t>(entry.keepCompressed));
        }
        // Zero counts as an override as well; only a negative value means the real size.
        const std::uint64_t size =
            entry.recordedSize >= 0 ? static_cast<std::uint64_t>(entry.recordedSize) : entry.data.size();
        const std::uint64_t compressedSize = stored.size();
        // The checksum covers the uncompressed data and is not affected by any override.
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        // 0xFFFF stands for "not set"; then 8 is written for deflated data and 0 for stored data.
        const std::uint16_t method = entry.method != 0xFFFF ? entry.method : entry.deflate ? 8 : 0;
        // Taken before the local header is appended, so it is where that header starts, not
        // counting the prefix.
        const std::uint64_t offset = archive.size();
        const std::uint32_t narrow = 0xFFFFFFFFu;

        // The local zip64 field has id 1 and 16 bytes of content, which makes 20 bytes with its
        // own header.
        std::string localExtra;
        if (options.zip64) {
            put16(localExtra, 1);
            put16(localExtra, 16);
            put64(localExtra, size);
            put64(localExtra, compressedSize);
        }
        put32(archive, 0x04034B50);
        put16(archive, options.zip64 ? 45 : 20);
        put16(archive, entry.flags);
        put16(archive, method);
        put32(archive, 0x5A210000);  // 2025-01-01 00:00
        put32(archive, crc);
        put32(archive, options.zip64 ? narrow : static_cast<std::uint32_t>(compressedSize));
        put32(archive, options.zip64 ? narrow : static_cast<std::uint32_t>(size));
        put16(archive, static_cast<std::uint32_t>(entry.name.size()));
        put16(archive, static_cast<std::uint32_t>(localExtra.size()));
        archive += entry.name;
        archive += localExtra;
        archive += stored;

        // The central zip64 field also carries the offset, hence 24 bytes. All three values are
        // present because all three 32-bit fields below are filled with ones.
        std::string centralExtra;
        if (options.zip64) {
            put16(centralExtra, 1);
            put16(centralExtra, 24);
            put64(centralExtra, size);
            put64(centralExtra, compressedSize);
            put64(centralExtra, offset);
        }
        // The entry's own extra data goes after the zip64 field, and only into the central header.
        centralExtra += entry.extra;
        put32(directory, 0x02014B50);
        put16(directory, options.zip64 ? 45 : 20);
        put16(directory, options.zip64 ? 45 : 20);
        put16(directory, entry.flags);
        put16(directory, method);
        put32(directory, 0x5A210000);
        put32(directory, crc);
        put32(directory, options.zip64 ? narrow : static_cast<std::uint32_t>(compressedSize));
        put32(directory, options.zip64 ? narrow : static_cast<std::uint32_t>(size));
        put16(directory, static_cast<std::uint32_t>(entry.name.size()));
        put16(directory, static_cast<std::uint32_t>(centralExtra.size()));
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, options.zip64 ? narrow : static_cast<std::uint32_t>(offset));
        directory += entry.name;
        directory += centralExtra;
    }
    // Computed before the directory is appended, since the archive's length at this point is where
    // the directory starts. The deltas falsify only the recorded numbers: a 50-byte directory with
    // a delta of -3 is still written whole but recorded as 47.
    const std::uint64_t directoryOffset = archive.size() + options.directoryOffsetDelta;
    const std::uint64_t directorySize = directory.size() + options.directorySizeDelta;
    const std::uint64_t count =
        options.recordedCount >= 0 ? static_cast<std::uint64_t>(options.recordedCount) : entries.size();
    archive += directory;
    if (options.zip64) {
        // Unlike the directory offset, this position includes the prefix, so it is the record's
        // real place in the finished file.
        const std::uint64_t recordPosition = options.prefix.size() + archive.size();
        put32(archive, 0x06064B50);
        // The length of the rest of the record, without the signature and this field: 2 + 2 + 4 +
        // 4 + 4 * 8 = 44.
        put64(archive, 44);
        put16(archive, 45);
        put16(archive, 45);
        put32(archive, 0);
        put32(archive, 0);
        put64(archive, count);
        put64(archive, count);
        put64(archive, directorySize);
        put64(archive, directoryOffset);
        // The locator, which sits directly before the ordinary end record and points back to the
        // zip64 one.
        put32(archive, 0x07064B50);
        put32(archive, 0);
        put64(archive, recordPosition);
        put32(archive, 1);
    }
    put32(archive, 0x06054B50);
    put16(archive, 0);
    put16(archive, 0);
    // All ones here and in the next fields send the reader to the zip64 record for the real
    // values.
    put16(archive, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
    put16(archive, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(count));
    put32(archive, options.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(directorySize));
    put32(archive, options.zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(directoryOffset));
    put16(archive, static_cast<std::uint32_t>(options.comment.size()));
    archive += options.comment;
    // The prefix is added last, which is why the offsets above do not include it. The trailing
    // bytes are not counted in the comment length.
    return options.prefix + archive + options.trailing;
}

}  // namespace ziptest
