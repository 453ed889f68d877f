/*
 * Reads zip archives: it opens and shares them by name, finds entries and delivers their data,
 * inflated where needed. Opening locates the end record, loads the central directory and keeps a
 * hash and file position per header, so a lookup reads the matching header again from the file. An
 * entry's data offset is worked out from its local header at the first read. One lock guards the
 * list of open archives and their reference counts, and each archive has its own lock for file
 * reads, the message and the one spare entry kept for reuse.
 */
#include "ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::int64_t kEndRecordSize = 22;
constexpr std::int64_t kZip64LocatorSize = 20;
constexpr std::int64_t kZip64EndRecordSize = 56;
constexpr std::int64_t kCentralHeaderSize = 46;
constexpr std::int64_t kLocalHeaderSize = 30;
constexpr std::int64_t kEndSearchBlock = 128;
// Neighbouring search blocks overlap by 22 bytes (a step of 106 in a block of 128), so an end
// record that straddles a block edge is whole in one of them.
constexpr std::int64_t kEndSearchStep = kEndSearchBlock - kEndRecordSize;
// The comment length is a 16-bit field, so a record that ends the file starts at most 65535 + 22
// bytes before its end.
constexpr std::int64_t kEndSearchWindow = 0xFFFF + kEndRecordSize;
constexpr std::int64_t kCentralHeaderReadAhead = 160;
constexpr std::int32_t kMaxReferences = 65535;
constexpr std::size_t kMaxNameLength = 260;
constexpr std::int32_t kInflateChunk = 4096;
// No deflate stream expands its input by more than this.
constexpr std::int64_t kDeflateMaxRatio = 1032;

std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The bytes are widened before shifting, since a top byte of 0x80 or more shifted by 24 would
// overflow a signed int.
std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t get64(const unsigned char* p) {
    return static_cast<std::uint64_t>(get32(p)) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
}

// Zip64 fields are unsigned 64-bit; capping them keeps a huge claim positive, so that the later
// signed range checks still reject it.
std::int64_t clampToInt64(std::uint64_t value) {
    const auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(value > max ? max : value);
}

// The lock of the process-wide list; deliberately never destroyed, so that archives released during
// static destruction still find it.
std::mutex& listLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
ZipArchive* openArchives = nullptr;

// Callers pass positions computed from file contents, so a negative one or a failed read simply
// counts as no match.
bool hasSignatureAt(const ZipArchive& zip, std::int64_t position, std::uint32_t signature) {
    unsigned char bytes[4];
    return position >= 0 && zipio::readFully(zip.file, position, bytes, sizeof bytes) &&
           get32(bytes) == signature;
}

// The end record: its 22 bytes go to `record`, its comment to the archive. Returns its position or -1.
std::int64_t findEndRecord(ZipArchive& zip, unsigned char (&record)[kEndRecordSize]) {
    const std::int64_t windowStart = zip.length - std::min(zip.length, kEndSearchWindow);
    unsigned char block[kEndSearchBlock];
    // The search runs backwards and may start before the file. A 50-byte file gives blockStart
    // -78, and its bytes land at block + 78. A file under 22 bytes gives a start below -106 and
    // skips the loop.
    for (std::int64_t blockStart = zip.length - kEndSearchBlock; blockStart >= windowStart - kEndSearchStep;
         blockStart -= kEndSearchStep) {
        // Clearing matters for a block that begins before the file: its unread front would
        // otherwise keep bytes of the previous block, which could look like a signature.
        std::memset(block, 0, sizeof block);
        const std::int64_t readFrom = std::max<std::int64_t>(blockStart, 0);
        const std::int64_t readLength = blockStart + kEndSearchBlock - readFrom;
        if (readLength > 0 &&
            !zipio::readFully(zip.file, readFrom, block + (readFrom - blockStart), readLength)) {
            return -1;
        }
        // Going from the back makes the acceptable record nearest the end of the file win.
        for (std::int64_t offset = kEndSearchStep; offset >= 0; --offset) {
            const unsigned char* candidate = block + offset;
            if (get32(candidate) != kEndSignature) {
                continue;
            }
            const std::int64_t position = blockStart + offset;
            const std::uint16_t commentLength = get16(candidate + 20);
            bool accepted = position + kEndRecordSize + commentLength == zip.length;
            if (!accepted) {
                // Trailing bytes after the comment: believe the record only if what it describes is there.
                const std::int64_t directory = position - get32(candidate + 12);
                // Fields 12 and 16 hold the directory's size and offset. Going back by the size
                // gives the first central header, and going back from there by the offset gives
                // the first local header, even when other data precedes the archive.
                accepted = hasSignatureAt(zip, directory, kCentralSignature) &&
                           hasSignatureAt(zip, directory - get32(candidate + 16), kLocalSignature);
            }
            if (!accepted) {
                continue;
            }
            std::memcpy(record, candidate, kEndRecordSize);
            zip.comment.clear();
            if (commentLength > 0) {
                try {
                    zip.comment.resize(commentLength);
                } catch (const std::bad_alloc&) {
                    return -1;
                }
                // The comment is read from the file again because it can reach beyond the current
                // block. Failure here ends the whole search instead of trying an earlier
                // candidate.
                if (!zipio::readFully(zip.file, position + kEndRecordSize, &zip.comment[0], commentLength)) {
                    zip.comment.clear();
                    return -1;
                }
            }
            return position;
        }
    }
    return -1;
}

// Besides giving the memory back, this sets entryCount to 0, which makes ZIP_FindEntry return
// before it divides by the size of an empty bucket table.
void freeTables(ZipArchive& zip) {
    zip.entries.clear();
    zip.entries.shrink_to_fit();
    zip.buckets.clear();
    zip.buckets.shrink_to_fit();
    zip.entryCount = 0;
}

// A null reason leaves the message as it is, which is null after a failed read or allocation
// during loading. The result can be returned directly by the loader.
std::int64_t failLoad(ZipArchive& zip, const char* reason) {
    if (reason != nullptr) {
        zip.message = reason;
    }
    freeTables(zip);
    return -1;
}

// Headers counted by their lengths alone.
std::int32_t countHeaders(const std::vector<unsigned char>& directory) {
    std::int32_t count = 0;
    std::size_t at = 0;
    // The lengths can carry `at` past the end, so that is tested first; the unsigned subtraction
    // would otherwise wrap to a huge remainder.
    while (at <= directory.size() && directory.size() - at >= kCentralHeaderSize) {
        const unsigned char* header = directory.data() + at;
        at += kCentralHeaderSize + get16(header + 28) + get16(header + 30) + get16(header + 32);
        ++count;
    }
    return count;
}

// Loads the central directory into the hashed table; its position, 0 for an empty archive, or -1.
// `knownCount` (when not negative) replaces the recorded number of entries.
std::int64_t loadCentralDirectory(ZipArchive& zip, std::int32_t knownCount) {
    zip.message = nullptr;
    unsigned char end[kEndRecordSize];
    std::int64_t endPosition = findEndRecord(zip, end);
    if (endPosition < 0) {
        return failLoad(zip, nullptr);
    }
    freeTables(zip);
    // An end record at the very start leaves no room for a directory, so this is an empty archive
    // and counts as a success.
    if (endPosition == 0) {
        return 0;
    }
    std::uint64_t size = get32(end + 12);
    std::uint64_t offset = get32(end + 16);
    std::uint32_t recordedCount = get16(end + 10);
    // All-ones fields say that the real values are in the Zip64 end record, which is found through
    // the locator placed directly before the ordinary end record. If either read fails, the values
    // at hand go on to the checks below.
    if (size == 0xFFFFFFFFu || offset == 0xFFFFFFFFu || recordedCount == 0xFFFF) {
        unsigned char locator[kZip64LocatorSize];
        unsigned char record[kZip64EndRecordSize];
        if (endPosition >= kZip64LocatorSize &&
            zipio::readFully(zip.file, endPosition - kZip64LocatorSize, locator, sizeof locator)) {
            const std::uint64_t recordPosition = get64(locator + 8);
            // Comparing unsigned with the file length first ensures that the cast to a signed
            // position cannot turn negative.
            if (recordPosition < static_cast<std::uint64_t>(zip.length) &&
                zipio::readFully(zip.file, static_cast<std::int64_t>(recordPosition), record,
                                 sizeof record)) {
                recordedCount = get32(record + 32);
                size = get64(record + 40);
                offset = get64(record + 48);
                // With Zip64 the directory ends where this record begins, so its start must be
                // counted back from here.
                endPosition = static_cast<std::int64_t>(recordPosition);
            }
        }
    }
    // This check comes before the subtraction: it keeps directoryPosition from going negative and
    // proves that the size fits a signed 64-bit value.
    if (static_cast<std::uint64_t>(endPosition) < size) {
        return failLoad(zip, "invalid END header (bad central directory size)");
    }
    const std::int64_t directoryPosition = endPosition - static_cast<std::int64_t>(size);
    if (offset > static_cast<std::uint64_t>(directoryPosition)) {
        return failLoad(zip, "invalid END header (bad central directory offset)");
    }
    // This is the number of bytes put in front of the archive. With the end at 5000, a size of 600
    // and a recorded offset of 4300, the directory starts at 4400 and the base is 100. Local
    // offsets are counted from it.
    zip.localBase = directoryPosition - static_cast<std::int64_t>(offset);

    // The directory lies within the file (it ends at a position that was read), so its size is bounded.
    std::vector<unsigned char> directory;
    try {
        directory.resize(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
        return failLoad(zip, nullptr);
    }
    if (size > 0 &&
        !zipio::readFully(zip.file, directoryPosition, directory.data(), static_cast<std::int64_t>(size))) {
        return failLoad(zip, nullptr);
    }
    // A 32-bit count too large for the signed type turns negative, is raised to 0 below and so
    // leads to a recount. For a 460-byte directory, a claim of 1000 is cut to 10.
    std::int64_t count = knownCount >= 0 ? knownCount : static_cast<std::int32_t>(recordedCount);
    // A recorded count is only a claim: no more headers fit than the directory can hold.
    count = std::max<std::int64_t>(
        0, std::min<std::int64_t>(count, static_cast<std::int64_t>(size) / kCentralHeaderSize));
    try {
        zip.entries.resize(static_cast<std::size_t>(count));
        // The bucket count is odd and at least 1, so the remainder is defined even without
        // entries: 8 headers give 5 buckets, none gives 1. The value -1 ends a chain.
        zip.buckets.assign(static_cast<std::size_t>((count / 2) | 1), -1);
    } catch (const std::exception&) {
        return failLoad(zip, nullptr);
    }

    std::size_t at = 0;
    std::int32_t seen = 0;
    while (at <= directory.size() && directory.size() - at >= kCentralHeaderSize) {
        if (seen == count) {
            // More headers than recorded: count them and load again.
            if (knownCount >= 0) {
                return failLoad(zip, "invalid CEN header (bad header size)");
            }
            // A wrapped 16-bit count is one way to get here: 70000 headers may be recorded as
            // 4464. The count is taken from the directory already in memory, and the repeat reads
            // it anew.
            const std::int32_t actual = countHeaders(directory);
            freeTables(zip);
            return loadCentralDirectory(zip, actual);
        }
        const unsigned char* header = directory.data() + at;
        if (get32(header) != kCentralSignature) {
            return failLoad(zip, "invalid CEN header (bad signature)");
        }
        // Bit 0 of the flags marks encryption. One such entry, or one with a method other than
        // stored or deflated, makes the whole archive fail to open.
        if ((get16(header + 8) & 1) != 0) {
            return failLoad(zip, "invalid CEN header (encrypted entry)");
        }
        const std::uint16_t method = get16(header + 10);
        if (method != 0 && method != Z_DEFLATED) {
            return failLoad(zip, "invalid CEN header (bad compression method)");
        }
        const std::size_t nameLength = get16(header + 28);
        // The name must lie inside the directory because it is hashed next. Extra and comment
        // lengths that run too far are caught after the loop.
        if (kCentralHeaderSize + nameLength > directory.size() - at) {
            return failLoad(zip, "invalid CEN header (bad header size)");
        }
        ZipArchive::Record& record = zip.entries[static_cast<std::size_t>(seen)];
        record.hash = ZIP_NameHash(reinterpret_cast<const char*>(header + kCentralHeaderSize), nameLength);
        // Names are not kept in memory; this position lets buildEntry read the header again when
        // the hash matches.
        record.position = directoryPosition + static_cast<std::int64_t>(at);
        std::int32_t& bucket = zip.buckets[record.hash % zip.buckets.size()];
        // New headers go to the front of the chain, so among equal names the last one in the
        // directory is found first. If headers 0 and 3 share a bucket, it holds 3, whose next is
        // 0, whose next is -1.
        record.next = bucket;
        bucket = seen;
        ++seen;
        at += kCentralHeaderSize + nameLength + get16(header + 30) + get16(header + 32);
    }
    // Both a tail too short for a header and lengths that overshoot the directory end up here.
    if (at != directory.size()) {
        return failLoad(zip, "invalid CEN header (bad header size)");
    }
    // Fewer headers than recorded are accepted; the count set here is the number really read.
    zip.entryCount = seen;
    return directoryPosition;
}

// An entry from the central header at `position`, or null when it cannot be read.
std::unique_ptr<ZipEntry> buildEntry(const ZipArchive& zip, std::int64_t position) {
    if (position < 0 || position > zip.length) {
        return nullptr;
    }
    const std::int64_t available = zip.length - position;
    std::vector<unsigned char> header;
    try {
        // One read of up to 160 bytes covers the fixed 46 and 114 more. A name of 50, extra data
        // of 40 and a comment of 30 need 166, so the header is read again in full below.
        header.resize(static_cast<std::size_t>(std::min(kCentralHeaderReadAhead, available)));
        if (static_cast<std::int64_t>(header.size()) < kCentralHeaderSize ||
            !zipio::readFully(zip.file, position, header.data(), static_cast<std::int64_t>(header.size()))) {
            return nullptr;
        }
        const std::size_t nameLength = get16(header.data() + 28);
        const std::size_t extraLength = get16(header.data() + 30);
        const std::size_t commentLength = get16(header.data() + 32);
        const std::size_t total = kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (total > header.size()) {
            if (static_cast<std::int64_t>(total) > available) {
                return nullptr;
            }
            header.resize(total);
            if (!zipio::readFully(zip.file, position, header.data(), static_cast<std::int64_t>(total))) {
                return nullptr;
            }
        }
        const unsigned char* h = header.data();
        auto entry = std::make_unique<ZipEntry>();
        entry->name.assign(reinterpret_cast<const char*>(h + kCentralHeaderSize), nameLength);
        entry->flag = get16(h + 8);
        const std::uint16_t method = get16(h + 10);
        entry->time = get32(h + 12);
        entry->crc = get32(h + 16);
        std::uint64_t compressedSize = get32(h + 20);
        std::uint64_t size = get32(h + 24);
        std::uint64_t localOffset = get32(h + 42);
        const unsigned char* extra = h + kCentralHeaderSize + nameLength;
        if (extraLength > 0) {
            // The stored extra data starts with its own length, low byte first: 300 bytes are
            // preceded by 0x2C and 0x01.
            entry->extra.reserve(extraLength + 2);
            entry->extra.push_back(static_cast<unsigned char>(extraLength & 0xFF));
            entry->extra.push_back(static_cast<unsigned char>(extraLength >> 8));
            entry->extra.insert(entry->extra.end(), extra, extra + extraLength);
        }
        if (commentLength > 0) {
            entry->comment.assign(reinterpret_cast<const char*>(extra + extraLength), commentLength);
            entry->hasComment = true;
        }
        const bool wideSize = size == 0xFFFFFFFFu;
        const bool wideCompressedSize = compressedSize == 0xFFFFFFFFu;
        const bool wideOffset = localOffset == 0xFFFFFFFFu;
        if (wideSize || wideCompressedSize || wideOffset) {
            std::size_t at = 0;
            // Since blockSize is cut to what is left, `at` cannot pass extraLength and the
            // subtraction cannot wrap.
            while (extraLength - at >= 4) {
                const std::uint16_t id = get16(extra + at);
                const std::size_t blockSize =
                    std::min<std::size_t>(get16(extra + at + 2), extraLength - at - 4);
                at += 4;
                if (id != 1) {
                    at += blockSize;
                    continue;
                }
                const unsigned char* value = extra + at;
                std::size_t left = blockSize;
                // The Zip64 block holds just the values whose 32-bit field is all ones, in a fixed
                // order. If size and offset are wide but the compressed size is not, its first 8
                // bytes are the size and the next 8 the offset. A block that is too short leaves
                // the remaining fields unchanged.
                auto take = [&](bool wanted, std::uint64_t& target) {
                    if (!wanted) return true;
                    if (left < 8) return false;
                    target = get64(value);
                    value += 8;
                    left -= 8;
                    return true;
                };
                if (take(wideSize, size) && take(wideCompressedSize, compressedSize)) {
                    take(wideOffset, localOffset);
                }
                break;
            }
        }
        entry->size = clampToInt64(size);
        // A compressed size of 0 is the mark for stored data; the read functions choose between
        // copying and inflating by it.
        entry->compressedSize = method != 0 ? clampToInt64(compressedSize) : 0;
        // A local header beyond the end of the file is put at the end, where reading it fails.
        const auto room = static_cast<std::uint64_t>(zip.length - zip.localBase);
        const std::int64_t localHeader =
            localOffset > room ? zip.length : zip.localBase + static_cast<std::int64_t>(localOffset);
        // A value of zero or less means the data offset is still unresolved and holds the local
        // header's position negated. With a base of 100 and an offset of 50 it is -150.
        entry->position = -localHeader;
        return entry;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Resolves the entry's data offset from its local header, once.
bool resolveDataPosition(ZipArchive& zip, ZipEntry& entry) {
    // Resolved offsets are at least 30, the size of a local header, so zero can stand for an
    // unresolved header at the start of the file.
    if (entry.position > 0) {
        return true;
    }
    const std::int64_t header = -entry.position;
    unsigned char local[kLocalHeaderSize];
    if (!zipio::readFully(zip.file, header, local, sizeof local)) {
        zip.message = "error reading zip file";
        return false;
    }
    if (get32(local) != kLocalSignature) {
        zip.message = "invalid LOC header (bad signature)";
        return false;
    }
    // The lengths come from the local header because its extra data may differ from the central
    // copy. A header at 150 with a 9-byte name and 20 extra bytes puts the data at 209.
    entry.position = header + kLocalHeaderSize + get16(local + 26) + get16(local + 28);
    return true;
}

void reportReadFailure(const ZipArchive& zip, const char* reason) {
    // Saved first, because later library calls may change errno. It is used when neither a reason
    // nor an archive message is present.
    const int error = errno;
    const char* text = reason != nullptr        ? reason
                       : zip.message != nullptr ? zip.message
                                                : std::strerror(error);
    std::fprintf(stderr, "%s: %s\n", zip.name.c_str(), text);
}

// Releases the inflater however inflateFully ends.
class Inflater {
  public:
    // Negative window bits select raw deflate data, since zip entries carry no zlib header or
    // checksum.
    Inflater() { status_ = inflateInit2(&stream_, -MAX_WBITS); }
    ~Inflater() {
        if (status_ == Z_OK) inflateEnd(&stream_);
    }
    // A copy would end the same zlib state twice.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ready() const { return status_ == Z_OK; }
    z_stream& stream() { return stream_; }

  private:
    z_stream stream_{};
    int status_;
};

// Inflates the whole entry into `data`, never writing more than the entry's size.
bool inflateFully(ZipArchive& zip, ZipEntry& entry, unsigned char* data, const char*& failure) {
    Inflater inflater;
    z_stream& stream = inflater.stream();
    if (!inflater.ready()) {
        failure = stream.msg;
        return false;
    }
    unsigned char chunk[kInflateChunk];
    unsigned char noRoom = 0;
    std::int64_t fed = 0;
    std::int64_t produced = 0;
    bool ended = false;
    while (fed < entry.compressedSize) {
        const auto wanted =
            static_cast<std::int32_t>(std::min<std::int64_t>(kInflateChunk, entry.compressedSize - fed));
        std::int32_t got;
        {
            // The lock is held for one chunk at a time, so other threads can read from the archive
            // while this one inflates.
            std::lock_guard<std::mutex> guard(zip.lock);
            got = ZIP_Read(&zip, &entry, fed, chunk, wanted);
        }
        if (got == 0) {
            failure = "inflateFully: Unexpected end of file";
            return false;
        }
        if (got < 0) {
            failure = zip.message;
            return false;
        }
        fed += got;
        stream.next_in = chunk;
        stream.avail_in = static_cast<uInt>(got);
        while (stream.avail_in > 0) {
            const auto room = static_cast<uInt>(std::min<std::int64_t>(entry.size - produced, 1 << 30));
            // Once the buffer is full, inflate may still need to consume the end code. It gets a
            // valid pointer with zero space, so it can finish but not write.
            stream.next_out = room > 0 ? data + produced : &noRoom;
            stream.avail_out = room;
            const int status = inflate(&stream, Z_PARTIAL_FLUSH);
            produced += room - stream.avail_out;
            if (status == Z_STREAM_END) {
                // The end of the stream must coincide with the last compressed byte and with
                // exactly the recorded size; a mismatch in either fails the entry.
                if (stream.avail_in > 0 || fed < entry.compressedSize || produced != entry.size) {
                    failure = "inflateFully: Unexpected end of stream";
                    return false;
                }
                ended = true;
                break;
            }
            // Input is still available at this point, so no progress means that the output space
            // has run out.
            if (status == Z_BUF_ERROR) {
                failure = "inflateFully: Entry data larger than its recorded size";
                return false;
            }
            if (status != Z_OK) {
                failure = stream.msg != nullptr ? stream.msg : "inflateFully: Invalid compressed data";
                return false;
            }
        }
    }
    // Without its end the stream has not filled the buffer, whose rest would be returned uninitialised.
    if (!ended) {
        failure = "inflateFully: Unexpected end of stream";
        return false;
    }
    return true;
}

}  // namespace

ZipArchive::~ZipArchive() {
    if (file != zipio::kInvalidFile) {
        zipio::closeFile(file);
    }
}

// Bytes are added as signed values and the sum wraps at 32 bits; "ab" gives 97 * 31 + 98 = 3105.
// Because it is built from left to right, ZIP_FindEntry can extend a hash by one character without
// starting over.
std::uint32_t ZIP_NameHash(const char* name, std::size_t length) noexcept {
    std::uint32_t hash = 0;
    for (std::size_t i = 0; i < length; ++i) {
        hash = hash * 31 +
               static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(name[i])));
    }
    return hash;
}

ZipArchive* ZIP_Open(const char* name, const char** message) {
    if (message != nullptr) {
        *message = nullptr;
    }
    std::mutex& lock = listLock();
    if (name == nullptr) {
        return nullptr;
    }
    const char* reason = nullptr;
    if (std::strlen(name) >= kMaxNameLength) {
        reason = "zip file name too long";
    } else {
        {
            std::lock_guard<std::mutex> guard(lock);
            for (ZipArchive* zip = openArchives; zip != nullptr; zip = zip->next) {
                // Sharing needs an exact match of the name. At the reference limit the entry is
                // passed over and the file is opened as another archive.
                if (zip->name == name && zip->referenceCount < kMaxReferences) {
                    ++zip->referenceCount;
                    return zip;
                }
            }
        }
        try {
            // Loading runs without the list lock, so a slow file does not hold up other opens. Two
            // threads opening one name together may therefore get separate archives, each with its
            // own count.
            auto zip = std::make_unique<ZipArchive>();
            zip->name = name;
            zip->referenceCount = 1;
            zip->file = zipio::createFileProxy(zipio::kAttributesNormal, zipio::kGenericRead, name,
                                               zipio::kOpenExisting);
            if (zip->file != zipio::kInvalidFile) {
                zip->length = zipio::fileLength(zip->file);
                if (zip->length == 0) {
                    reason = "zip file is empty";
                } else if (zip->length > 0) {
                    if (loadCentralDirectory(*zip, -1) >= 0) {
                        // The archive joins the list after its tables are complete, so another
                        // thread cannot pick up a half-loaded one. Until then the unique_ptr frees
                        // it on failure.
                        std::lock_guard<std::mutex> guard(lock);
                        zip->next = openArchives;
                        openArchives = zip.get();
                        return zip.release();
                    }
                    reason = zip->message;
                }
            }
        } catch (const std::exception&) {
            reason = nullptr;
        }
    }
    // The caller gets one general text for a known reason. A null result with a null message means
    // that no reason was recorded, as when the file could not be opened.
    if (reason != nullptr && message != nullptr) {
        *message = "Zip file open error";
    }
    return nullptr;
}

void ZIP_Release(ZipArchive* zip) {
    if (zip == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(listLock());
        // Counting down under the list lock keeps ZIP_Open from handing out an archive that is
        // about to be deleted.
        if (--zip->referenceCount > 0) {
            return;
        }
        // Walking the links rather than the archives lets the head and a middle element be removed
        // in the same way.
        for (ZipArchive** link = &openArchives; *link != nullptr; link = &(*link)->next) {
            if (*link == zip) {
                *link = zip->next;
                break;
            }
        }
    }
    delete zip;
}

// The name buffer must be writable with room for two more characters: a miss with a nonzero length
// appends a slash and tries again, so "docs" also finds "docs/". The buffer keeps that slash
// afterwards. A length of 0 means a terminated name and an exact search. The caller owns the
// returned entry until it gives it back with ZIP_ReleaseEntry.
ZipEntry* ZIP_FindEntry(ZipArchive* zip, char* name, std::int32_t length) {
    if (zip == nullptr || name == nullptr || length < 0) {
        return nullptr;
    }
    const bool slashAllowed = length != 0;
    std::size_t nameLength = length != 0 ? static_cast<std::size_t>(length) : std::strlen(name);
    std::uint32_t hash = ZIP_NameHash(name, nameLength);
    for (int attempt = 0;; ++attempt) {
        {
            std::lock_guard<std::mutex> guard(zip->lock);
            if (zip->entryCount == 0) {
                return nullptr;
            }
            // Taking the spare moves its ownership to the caller, so two callers cannot hold the
            // same object. It also saves reading the header, and the local one too if its offset
            // was already resolved.
            if (zip->spare && zip->spare->name.size() == nameLength &&
                std::memcmp(zip->spare->name.data(), name, nameLength) == 0) {
                return zip->spare.release();
            }
            for (std::int32_t index = zip->buckets[hash % zip->buckets.size()]; index != -1;
                 index = zip->entries[static_cast<std::size_t>(index)].next) {
                const ZipArchive::Record& record = zip->entries[static_cast<std::size_t>(index)];
                if (record.hash != hash) {
                    continue;
                }
                std::unique_ptr<ZipEntry> entry = buildEntry(*zip, record.position);
                if (!entry) {
                    continue;
                }
                if (entry->name.size() == nameLength &&
                    std::memcmp(entry->name.data(), name, nameLength) == 0) {
                    return entry.release();
                }
                // An entry with the same hash but another name is kept as the spare, replacing the
                // earlier one.
                zip->spare = std::move(entry);
            }
        }
        if (attempt > 0 || !slashAllowed || (nameLength > 0 && name[nameLength - 1] == '/')) {
            return nullptr;
        }
        name[nameLength] = '/';
        name[nameLength + 1] = '\0';
        ++nameLength;
        hash = hash * 31 + static_cast<std::uint32_t>('/');
    }
}

void ZIP_ReleaseEntry(ZipArchive* zip, ZipEntry* entry) {
    if (entry == nullptr) {
        return;
    }
    if (zip == nullptr) {
        delete entry;
        return;
    }
    // Declared outside the locked block so that the old spare is destroyed after the lock is
    // released. The entry passed in belongs to the archive from then on, and another thread may
    // take or delete it.
    std::unique_ptr<ZipEntry> previous;
    {
        std::lock_guard<std::mutex> guard(zip->lock);
        previous = std::move(zip->spare);
        zip->spare.reset(entry);
    }
}

// Reads the entry's bytes as they are in the file, still compressed for a deflated entry. The
// callers here hold the archive's lock, because the message and the entry's position are changed
// without further locking. A start at or beyond the end gives -1, not 0, while a length that runs
// over the end is shortened.
std::int32_t ZIP_Read(ZipArchive* zip, ZipEntry* entry, std::int64_t position, void* buffer,
                      std::int32_t length) {
    const std::int64_t extent = entry->compressedSize != 0 ? entry->compressedSize : entry->size;
    zip->message = nullptr;
    if (position < 0 || position >= extent) {
        zip->message = "ZIP_Read: specified offset out of range";
        return -1;
    }
    if (length <= 0) {
        return 0;
    }
    if (length > extent - position) {
        length = static_cast<std::int32_t>(extent - position);
    }
    if (!resolveDataPosition(*zip, *entry)) {
        return -1;
    }
    const std::int64_t data = entry->position;
    // Subtracting step by step avoids a sum that could overflow with huge claimed sizes. In a file
    // of 1000 bytes, data at 900 and position 60 leave 40, so a length of 50 is refused.
    if (data > zip->length || position > zip->length - data || length > zip->length - data - position) {
        zip->message = "ZIP_Read: corrupt zip file: invalid entry size";
        return -1;
    }
    if (!zipio::readFully(zip->file, data + position, buffer, length)) {
        zip->message = "ZIP_Read: error reading zip file";
        return -1;
    }
    return length;
}

// `data` must hold the entry's full size and `nameBuffer` the name plus its terminator. Success
// hands the entry back to the archive, so the caller must not use it again; after a failure the
// caller still owns it.
bool ZIP_ReadEntry(ZipArchive* zip, ZipEntry* entry, unsigned char* data, char* nameBuffer) {
    std::memcpy(nameBuffer, entry->name.c_str(), entry->name.size() + 1);
    const char* failure = nullptr;
    bool done = true;
    if (entry->compressedSize == 0) {
        std::int64_t read = 0;
        while (read < entry->size) {
            // ZIP_Read takes a 32-bit length, so larger stored entries are read in several pieces.
            const auto wanted = static_cast<std::int32_t>(
                std::min<std::int64_t>(entry->size - read, std::numeric_limits<std::int32_t>::max()));
            std::int32_t got;
            {
                std::lock_guard<std::mutex> guard(zip->lock);
                got = ZIP_Read(zip, entry, read, data + read, wanted);
            }
            if (got <= 0) {
                done = false;
                break;
            }
            read += got;
        }
    } else {
        done = inflateFully(*zip, *entry, data, failure);
    }
    if (!done) {
        reportReadFailure(*zip, failure);
        return false;
    }
    ZIP_ReleaseEntry(zip, entry);
    return true;
}

// Checks an entry's claimed sizes against the file without reading its data. An entry with no
// bytes passes, the caller keeps ownership, and a data offset resolved here is reused by later
// reads.
bool ZIP_EntryFitsArchive(ZipArchive* zip, ZipEntry* entry) {
    const char* failure = nullptr;
    {
        std::lock_guard<std::mutex> guard(zip->lock);
        zip->message = nullptr;
        const std::int64_t extent = entry->compressedSize != 0 ? entry->compressedSize : entry->size;
        if (extent > 0) {
            if (!resolveDataPosition(*zip, *entry)) {
                failure = zip->message;
            } else if (entry->position > zip->length || extent > zip->length - entry->position) {
                // Dividing avoids the overflow that multiplying the compressed size could cause.
                // For 1000 compressed bytes, a size of 1033031 still passes and 1033032 fails,
                // since it divides to 1001.
                failure = "ZIP_Read: corrupt zip file: invalid entry size";
            } else if (entry->compressedSize != 0 && entry->size / kDeflateMaxRatio > entry->compressedSize) {
                failure = "inflateFully: Unexpected end of stream";
            }
        }
    }
    if (failure != nullptr) {
        reportReadFailure(*zip, failure);
        return false;
    }
    return true;
}
