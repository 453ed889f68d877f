#include "ZipFile.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ZipArchive.h"
#include "errors/MrxError.h"

namespace {

// What is read into memory is text, a manifest of a few kilobytes; an entry that claims more than this
// is refused before a buffer is allocated for it, since a 32-bit process cannot count on holding it.
constexpr std::uint64_t kMaxInMemoryBytes = 64u << 20;

#define QUILL_THROW_TOO_LARGE(entryName, archiveName)                                      \
    MRX_THROW(std::runtime_error, "Zip entry " << (entryName) << " from " << (archiveName) \
                                               << " archive is too large to be extracted into memory")

// An entry found in an archive, handed back to it when this goes out of scope.
class ZipFileEntry {
  public:
    // For "docs" the buffer has 6 bytes, enough for "docs/" and its NUL. When the lookup fails the
    // constructor throws, so the destructor does not run, and there is no entry to hand back.
    ZipFileEntry(ZipArchive* archive, const std::string& name) : archive_(archive) {
        // Room for the "/" the lookup may append, and its NUL.
        std::vector<char> buffer(name.size() + 2, '\0');
        std::memcpy(buffer.data(), name.data(), name.size());
        entry_ = ZIP_FindEntry(archive, buffer.data(), static_cast<std::int32_t>(name.size()));
        if (entry_ == nullptr) {
            MRX_THROW(std::runtime_error, "ZIP_FindEntry(" << archive->name << ", " << name << ") failed");
        }
    }
    ~ZipFileEntry() { release(); }
    ZipFileEntry(const ZipFileEntry&) = delete;
    ZipFileEntry& operator=(const ZipFileEntry&) = delete;

    ZipArchive* archive() const { return archive_; }
    ZipEntry& entry() const {
        verify();
        return *entry_;
    }
    // Clearing the pointer makes a second call, or the destructor after it, do nothing.
    void release() {
        if (entry_ != nullptr) {
            ZIP_ReleaseEntry(archive_, entry_);
            entry_ = nullptr;
        }
    }
    // The archive layer has taken the entry back itself.
    void forget() { entry_ = nullptr; }

  private:
    void verify() const {
        if (entry_ == nullptr) {
            MRX_THROW(std::logic_error, "Can't use ZipFileEntry instance if relase() was called");
        }
    }

    ZipArchive* archive_;
    ZipEntry* entry_ = nullptr;
};

struct extractEntryInMemory {
    std::string operator()(ZipFileEntry& file, const std::string& entryName) const {
        ZipEntry& entry = file.entry();
        ZipArchive* archive = file.archive();
        const std::size_t nameLength = entry.name.size();
        const auto size = static_cast<std::size_t>(entry.size);
        // Checked before the buffer of the claimed size is allocated.
        if (!ZIP_EntryFitsArchive(archive, &entry)) {
            throwReadFailure(archive, entry);
        }
        // The claim fits the archive, and may still be far more than memory holds: deflate lets a few
        // megabytes claim 4 GiB.
        if (nameLength + 1 + static_cast<std::uint64_t>(size) > kMaxInMemoryBytes) {
            QUILL_THROW_TOO_LARGE(entryName, archive->name);
        }
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[nameLength + 1 + size]);
        if (!buffer) {
            QUILL_THROW_TOO_LARGE(entryName, archive->name);
        }
        if (!ZIP_ReadEntry(archive, &entry, buffer.get() + nameLength + 1,
                           reinterpret_cast<char*>(buffer.get()))) {
            throwReadFailure(archive, entry);
        }
        file.forget();
        return std::string(reinterpret_cast<const char*>(buffer.get()) + nameLength + 1, size);
    }

    [[noreturn]] static void throwReadFailure(const ZipArchive* archive, const ZipEntry& entry) {
        const std::string text = "ZIP_ReadEntry(" + (archive != nullptr ? archive->name : std::string("*")) +
                                 ", " + (entry.name.empty() ? std::string("*") : entry.name) + ") failed";
        // Reported under the name the log's readers know this step by.
        throw makeMrxError<std::runtime_error>(
            text, SourceLocation(srcloc::withoutExtension(__FILE__),
                                 "`anonymous-namespace'::extractEntryInMemory::operator ()", __LINE__));
    }
};

}  // namespace

// If this throws, the destructor does not run; no reference was taken then.
ZipFile::ZipFile(const std::string& path) : archive_(nullptr), holdsReference_(false) {
    const char* message = nullptr;
    archive_ = ZIP_Open(path.c_str(), &message);
    if (archive_ == nullptr) {
        MRX_THROW(std::runtime_error,
                  "ZIP_Open(" << path << ") failed. Error: " << (message != nullptr ? message : "unknown"));
    }
    holdsReference_ = true;
}

ZipFile::~ZipFile() {
    if (holdsReference_) {
        ZIP_Release(archive_);
    }
}

std::string ZipFile::extractEntryAsUtf8String(const std::string& entryName) const {
    ZipFileEntry file(archive_, entryName);
    const ZipEntry& entry = file.entry();
    const std::uint64_t size = static_cast<std::uint64_t>(entry.size);
    if (size > 0xFFFFFFFFu || size + entry.name.size() + 1 > 0xFFFFFFFFu) {
        QUILL_THROW_TOO_LARGE(entryName, archive_->name);
    }
    if (entry.name.empty()) {
        MRX_THROW(std::runtime_error,
                  "Unexpected empty name of zip entry " << entryName << " from " << archive_->name);
    }
    if (entry.compressedSize == entry.size && entry.size == 0 && entry.name.back() == '/') {
        MRX_THROW(std::runtime_error, "Zip entry "
                                          << entryName << " from " << archive_->name
                                          << " archive is a directory and can't be extracted into memory");
    }
    return extractEntryInMemory()(file, entryName);
}
