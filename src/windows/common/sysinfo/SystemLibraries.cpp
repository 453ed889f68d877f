#include "SystemLibraries.h"

#include <windows.h>

#include <delayimp.h>

#include <vector>

namespace systemlibraries {

namespace {

// Looked up rather than imported: the executable must still start where kernel32 lacks it.
using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

SetDefaultDllDirectoriesFunction setDefaultDllDirectories() noexcept {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel ? reinterpret_cast<SetDefaultDllDirectoriesFunction>(
                        reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
                  : nullptr;
}

// The LOAD_LIBRARY_SEARCH_* flags came with SetDefaultDllDirectories; without it LoadLibraryExW refuses
// them, and the loads fall back to the altered search order, which looks beside the loaded DLL.
bool searchFlagsSupported() noexcept {
    static const bool supported = setDefaultDllDirectories() != nullptr;
    return supported;
}

std::wstring systemFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const UINT length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

bool isFullPath(const std::wstring& path) {
    const bool drive = path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool share = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
    return drive || share;
}

// The delay-load helper's own LoadLibraryA would search beside the executable: a DLL the system folder
// does not have fails here with the exception the helper raises for a DLL it cannot load.
FARPROC WINAPI loadDelayedFromSystemFolder(unsigned notification, PDelayLoadInfo info) {
    if (notification != dliNotePreLoadLibrary) return nullptr;
    std::wstring name;
    for (const char* character = info->szDll; *character; ++character) {
        name += static_cast<wchar_t>(static_cast<unsigned char>(*character));
    }
    HMODULE module = loadFromSystemFolder(name);
    if (!module) {
        info->dwLastError = GetLastError();
        ULONG_PTR argument = reinterpret_cast<ULONG_PTR>(info);
        RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), 0, 1, &argument);
    }
    return reinterpret_cast<FARPROC>(module);
}

}  // namespace

bool restrictSearchToSystemFolder() noexcept {
    const SetDefaultDllDirectoriesFunction setDirectories = setDefaultDllDirectories();
    return setDirectories && setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HINSTANCE__* loadFromSystemFolder(const std::wstring& name, unsigned long flags) noexcept {
    try {
        // By full path: a bare name would also answer a module of that name already loaded from elsewhere.
        const std::wstring folder = systemFolder();
        if (folder.empty()) return nullptr;
        const DWORD search =
            searchFlagsSupported() ? LOAD_LIBRARY_SEARCH_SYSTEM32 : LOAD_WITH_ALTERED_SEARCH_PATH;
        return LoadLibraryExW((folder + L"\\" + name).c_str(), nullptr, flags | search);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

HINSTANCE__* loadByFullPath(const std::wstring& path) noexcept {
    if (!isFullPath(path)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DWORD flags = searchFlagsSupported()
                            ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32
                            : LOAD_WITH_ALTERED_SEARCH_PATH;
    return LoadLibraryExW(path.c_str(), nullptr, flags);
}

}  // namespace systemlibraries

// The delay-load helper's hook, found by name: every delay-loaded DLL comes from the system folder.
PfnDliHook __pfnDliNotifyHook2 = systemlibraries::loadDelayedFromSystemFolder;
