// The installer runs elevated while "Corvane" and "tmpinstall" under the all-users application data
// folder may have been created beforehand by a standard user, who owns them then. Writing or
// deleting there must therefore never follow a link: the folders are refused when they are reparse
// points and held open (without delete sharing) so that they cannot be renamed and replaced while
// in use, and the shortcut is written into a file this process has just created, never into one
// left there by someone else.
#include "DesktopShortcut.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <vector>

#include "sysinfo/ComInitializer.h"
#include "Executor.h"
#include "errors/UniqueHandle.h"
#include "errors/SysError.h"
#include "log/Logger.h"

namespace desktopshell {
namespace {

// A failure whose cause left no system error code still has to read as a failure.
std::uint32_t failureCode(DWORD code) { return code != 0 ? code : Executor::kFunctionFailed; }

// A directory kept open so that it stays the same directory while it is held.
class HeldFolder {
  public:
    // Opens the folder itself (never what a link points to); refuses anything but a plain directory.
    std::uint32_t hold(const std::string& path) {
        handle_.reset(CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!handle_) {
            const DWORD code = GetLastError();
            LOG_SYSTEM_FAILURE("ExecProcessAsDesktopUser: opening the work folder " + path, code);
            return failureCode(code);
        }
        DWORD attributes = 0;
        BY_HANDLE_FILE_INFORMATION information{};
        if (GetFileInformationByHandle(handle_.get(), &information))
            attributes |= information.dwFileAttributes;
        // Asked by name as well: some file systems report a link's nature only there.
        const DWORD byName = GetFileAttributesA(path.c_str());
        attributes |= byName == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_REPARSE_POINT : byName;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            LOG_ERROR("ExecProcessAsDesktopUser: refusing the work folder "
                      << path << ", it is not a plain directory");
            handle_.reset();
            return ERROR_ACCESS_DENIED;
        }
        return 0;
    }

    void release() noexcept { handle_.reset(); }

  private:
    OwnedHandle handle_;
};

template <class Interface>
struct Released {
    Interface* pointer = nullptr;
    ~Released() {
        if (pointer) pointer->Release();
    }
};

// The shortcut's bytes as the shell link object writes them. Failures are logged; false then, with
// `error` set.
bool composeShortcut(const std::string& applicationPath, const std::string& arguments,
                     std::vector<char>& bytes, std::uint32_t& error) {
    const ComInitializer com;
    Released<IShellLinkA> link;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_ALL, IID_IShellLinkA,
                                      reinterpret_cast<void**>(&link.pointer));
    if (FAILED(result)) {
        error = failureCode(GetLastError());
        LOG_ERROR("CreateShortCutItem() - pQuillShortCutItem.CoCreateInstance call failed");
        return false;
    }
    if (FAILED(link.pointer->SetPath(applicationPath.c_str()))) {
        error = failureCode(GetLastError());
        LOG_SYSTEM_FAILURE(
            "ExecProcessAsDesktopUser: pQuillShortCutItem->SetPath(" + applicationPath + ") call failed",
            error);
        return false;
    }
    if (FAILED(link.pointer->SetArguments(arguments.c_str()))) {
        error = failureCode(GetLastError());
        LOG_SYSTEM_FAILURE(
            "ExecProcessAsDesktopUser: pQuillShortCutItem->SetArguments(" + arguments + ") call failed",
            error);
        return false;
    }
    // Saved into memory rather than to a path: the file is then written through a handle of ours.
    Released<IPersistStream> persist;
    result = link.pointer->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist.pointer));
    if (FAILED(result)) {
        error = failureCode(GetLastError());
        LOG_ERROR("CreateShortCutItem() - pQuillShortCutItem->QueryInterface call failed");
        return false;
    }
    Released<IStream> stream;
    result = CreateStreamOnHGlobal(nullptr, TRUE, &stream.pointer);
    if (SUCCEEDED(result)) result = persist.pointer->Save(stream.pointer, TRUE);
    ULARGE_INTEGER size{};
    if (SUCCEEDED(result)) result = stream.pointer->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &size);
    HGLOBAL memory = nullptr;
    if (SUCCEEDED(result)) result = GetHGlobalFromStream(stream.pointer, &memory);
    const void* data = SUCCEEDED(result) ? GlobalLock(memory) : nullptr;
    if (!data) {
        error = failureCode(GetLastError());
        LOG_ERROR("CreateShortCutItem() - pQuillShortCutItemFile->Save call failed");
        return false;
    }
    const char* begin = static_cast<const char*>(data);
    bytes.assign(begin, begin + static_cast<std::size_t>(size.QuadPart));
    GlobalUnlock(memory);
    return true;
}

// Removes a plain file at `path` through a handle on the name itself. A link, a directory or anything
// else that is not a plain file is refused and left alone: deleting it by name could reach its target
// on file systems that resolve links by name. A leftover is reported in the log; the own shortcut is
// removed silently.
bool removePlainFile(const std::string& path, bool leftover, std::uint32_t& error) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
        error = failureCode(code);
        LOG_SYSTEM_FAILURE("ExecProcessAsDesktopUser: GetFileAttributes(" + path + ")", error);
        return false;
    }
    OwnedHandle file;
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0) {
        file.reset(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool plain =
        file && GetFileInformationByHandle(file.get(), &information) &&
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (!plain) {
        error = ERROR_ACCESS_DENIED;
        if (leftover) {
            LOG_ERROR("ExecProcessAsDesktopUser: refusing the old shortcut " << path
                                                                             << ", it is not a plain file");
        }
        return false;
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const BOOL deleted =
        SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof(disposition));
    const DWORD code = GetLastError();
    file.reset();
    if (!deleted) {
        error = failureCode(code);
        if (leftover)
            LOG_SYSTEM_FAILURE("ExecProcessAsDesktopUser: deleting the old shortcut " + path, error);
        return false;
    }
    if (leftover) LOG_WARNING("ExecProcessAsDesktopUser: removed an old shortcut " << path);
    return true;
}

// Writes `bytes` into a file created here and now at `path`, after a plain leftover was removed.
bool writeFreshFile(const std::string& path, const std::vector<char>& bytes, std::uint32_t& error) {
    if (!removePlainFile(path, true, error)) return false;
    OwnedHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = failureCode(GetLastError());
        LOG_SYSTEM_FAILURE("ExecProcessAsDesktopUser: CreateFile(" + path + ")", error);
        return false;
    }
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const DWORD code = GetLastError();
    file.reset();
    if (!wrote || written != bytes.size()) {
        error = failureCode(code);
        LOG_SYSTEM_FAILURE("ExecProcessAsDesktopUser: WriteFile(" + path + ")", error);
        std::uint32_t ignored = 0;
        removePlainFile(path, false, ignored);
        return false;
    }
    return true;
}

}  // namespace

std::uint32_t launchThroughShortcut(const std::string& shellProgram, const std::string& workRoot,
                                    const std::string& applicationPath, const std::string& arguments) {
    // Hand-written: an ExecutorError gets its own record before the general pair.
    try {
        if (workRoot.empty()) {
            LOG_ERROR("ExecProcessAsDesktopUser: no work folder");
            return ERROR_PATH_NOT_FOUND;
        }
        const std::string makerFolder = workRoot + "\\Corvane";
        const std::string workFolder = makerFolder + "\\tmpinstall";
        const std::string shortcut = workFolder + "\\quilltmp.lnk";
        CreateDirectoryA(makerFolder.c_str(), nullptr);
        HeldFolder heldMaker;
        if (const std::uint32_t refused = heldMaker.hold(makerFolder)) return refused;
        CreateDirectoryA(workFolder.c_str(), nullptr);
        HeldFolder heldWork;
        if (const std::uint32_t refused = heldWork.hold(workFolder)) return refused;

        std::vector<char> bytes;
        std::uint32_t error = 0;
        if (!composeShortcut(applicationPath, arguments, bytes, error) ||
            !writeFreshFile(shortcut, bytes, error)) {
            LOG_SYSTEM_FAILURE("ExecProcessAsDesktopUser failed to create temporary shortcut", error);
            return error;
        }

        std::uint32_t result = 0;
        {
            Executor shell(shellProgram);
            shell.setArguments(shortcut);
            shell.setWait(true);
            shell.setTimeout(Executor::kInfinite);
            shell.setHidden(false);
            if (shell.startExecution()) {
                shell.finishExecution();
            } else {
                result = failureCode(GetLastError());
                LOG_SYSTEM_FAILURE("ExecProcessAsDesktopUser: Executor.exec()", result);
            }
        }
        std::uint32_t ignored = 0;
        removePlainFile(shortcut, false, ignored);
        heldWork.release();
        RemoveDirectoryA(workFolder.c_str());
        return result;
    } catch (const Executor::ExecutorError& error) {
        LOG_ERROR("ExecutorError in Executor::ExecProcessAsDesktopUser " << error.what());
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    return Executor::kFunctionFailed;
}

}  // namespace desktopshell
