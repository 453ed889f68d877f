#include "Dll.h"

#include <windows.h>

#include "SystemLibraries.h"
#include "errors/SysError.h"
#include "tstrings/tstrings.h"

std::string dllNameText(const Dll& dll) { return tstrings::toUtf8(dll.name()); }

Dll::Dll(const std::wstring& name) : name_(name) {
    module_ = systemlibraries::loadFromSystemFolder(name);
    if (!module_) {
        MRX_THROW_OBJECT(SysError("LoadLibraryW(" + tstrings::toUtf8(name) + ") failed", GetLastError()));
    }
    owned_ = true;
}

Dll Dll::fromFullPath(const std::wstring& path) { return Dll(FullPath{}, path); }

Dll::Dll(FullPath, const std::wstring& path) : name_(path) {
    const bool drive = path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool share = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
    if (!drive && !share) MRX_THROW(std::invalid_argument, "Not a full path: " << tstrings::toUtf8(path));
    module_ = systemlibraries::loadByFullPath(path);
    if (!module_) {
        MRX_THROW_OBJECT(SysError("LoadLibraryW(" + tstrings::toUtf8(path) + ") failed", GetLastError()));
    }
    owned_ = true;
}

Dll::Dll(const Dll& other) : name_(other.name_) {
    // By address rather than by name: the reference must be on exactly the module the other holds.
    HMODULE module = nullptr;
    // A module handle is the module's base address, so it serves as the address to look up;
    // without the unchanged-refcount flag the call also adds the reference.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(other.module_),
                            &module)) {
        MRX_THROW_OBJECT(
            SysError("GetModuleHandleExW(" + tstrings::toUtf8(name_) + ") failed", GetLastError()));
    }
    module_ = module;
    owned_ = true;
}

Dll& Dll::operator=(const Dll& other) {
    if (this != &other) {
        // Copying first means a failure leaves this object as it was; after the swaps `copy`
        // releases the old module.
        Dll copy(other);
        std::swap(name_, copy.name_);
        std::swap(module_, copy.module_);
        std::swap(owned_, copy.owned_);
    }
    return *this;
}

Dll::~Dll() {
    if (owned_ && module_) FreeLibrary(module_);
}

// With `required` false a missing function is only a null result, which lets DllFunction put off
// the error until the call.
void* Dll::getFunction(const std::string& functionName, bool required) const {
    FARPROC address = GetProcAddress(module_, functionName.c_str());
    if (!address && required) {
        MRX_THROW_OBJECT(SysError(
            "GetProcAddress(" + tstrings::toUtf8(name_) + ", " + functionName + ") failed", GetLastError()));
    }
    return reinterpret_cast<void*>(address);
}
