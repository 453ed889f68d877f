#include "BatchDeleter.h"

#include <stdexcept>
#include <utility>

#include "FileUtils.h"
#include "ProtectedFolder.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

namespace FileUtils {
namespace {

// Named so that records read "FileUtils::`anonymous-namespace'::BatchDeleter::execute", which the
// log readers know.
struct BatchDeleter {
    // Deletes a directory's content (and, for a whole tree, the directory). Never throws.
    static bool execute(const std::string& path, bool wholeTree) noexcept {
        return loggedOr(MRX_SITE, false, [&] {
            if (!exists(path)) return true;
            if (!isDirectory(path)) return false;
            if (wholeTree) return deleteTree(path, false);
            DeleteFilesCallback callback(false);
            iterateDirectory(path, callback);
            return !callback.failed();
        });
    }
};

}  // namespace
}  // namespace FileUtils

bool BatchDeleter::execute() noexcept {
    std::vector<Entry> pending;
    pending.swap(entries_);
    bool allDone = true;
    for (const Entry& entry : pending) {
        bool done = false;
        if (!base_.empty() && !protectedfolder::mayDeleteBelow(base_, entry.path)) {
            allDone = false;
            continue;
        }
        runLogged(MRX_SITE, [&] {
            switch (entry.kind) {
                case Kind::File:
                    done = FileUtils::deleteFile(entry.path, false);
                    break;
                case Kind::DirectoryFiles:
                    done = FileUtils::BatchDeleter::execute(entry.path, false);
                    break;
                case Kind::EmptyDirectory:
                    done = FileUtils::deleteDirectory(entry.path, false);
                    break;
                case Kind::DirectoryTree:
                    done = FileUtils::BatchDeleter::execute(entry.path, true);
                    break;
            }
        });
        if (!done) {
            LOG_WARNING("BatchDeleter: cannot delete [" << entry.path << "] (kind "
                                                        << static_cast<int>(entry.kind) << ")");
            allDone = false;
        }
    }
    return allDone;
}
