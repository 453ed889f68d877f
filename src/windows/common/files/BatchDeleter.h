#pragma once

#include <string>
#include <utility>
#include <vector>

// Deletions collected during a run and carried out together at its end. Belongs to one owner at a
// time; not thread-safe.
class BatchDeleter {
  public:
    enum class Kind {
        File = 0,            // delete the file
        DirectoryFiles = 1,  // delete the files directly inside; keep the directory and subdirectories
        EmptyDirectory = 2,  // remove the directory when it is empty
        DirectoryTree = 3,   // delete the directory with everything in it
    };

    struct Entry {
        std::string path;
        Kind kind;
    };

    BatchDeleter() = default;
    // Every entry is deleted only when no component from `base` (a folder others may write, such as
    // the user's LocalLow) down to it is a link (protectedfolder::mayDeleteBelow, which logs a
    // WARNING); one that is stays, and counts as failed.
    explicit BatchDeleter(std::string base) : base_(std::move(base)) {}

    // Appends one entry; entries run in the order they were added.
    void add(const std::string& path, Kind kind) { entries_.push_back({path, kind}); }

    const std::vector<Entry>& entries() const noexcept { return entries_; }

    // Takes the whole list out (entries added meanwhile wait for the next call) and deletes every
    // entry by its kind. A missing path counts as deleted. Never throws: failures are logged, and
    // the result is false when any entry failed.
    bool execute() noexcept;

  private:
    std::string base_;
    std::vector<Entry> entries_;
};
