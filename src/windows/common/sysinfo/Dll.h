#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "errors/MrxError.h"

struct HINSTANCE__;

// A system DLL loaded by its full path in the system folder, so that no copy planted beside the
// executable or in the current directory is picked up. Copies share the module through their own
// reference; the module is freed when the last copy goes.
class Dll {
  public:
    // Loads <system folder>\<name>. Throws SysError "LoadLibraryW(<name>) failed".
    explicit Dll(const std::wstring& name);
    // Loads the library at `path`, which must be absolute ("X:\..." or "\\server\..."), so that no
    // search order takes part in finding it. Throws MrxError<std::invalid_argument> "Not a full path: <path>"
    // for any other path, SysError "LoadLibraryW(<path>) failed" when it cannot be loaded.
    static Dll fromFullPath(const std::wstring& path);
    // Takes another reference on the module. Throws SysError "GetModuleHandleExW(<name>) failed".
    Dll(const Dll& other);
    Dll& operator=(const Dll& other);
    ~Dll();

    // The exported function's address, or null when it is missing and not required. A missing
    // required function throws SysError "GetProcAddress(<dll>, <function>) failed".
    void* getFunction(const std::string& functionName, bool required) const;

    const std::wstring& name() const noexcept { return name_; }
    HINSTANCE__* handle() const noexcept { return module_; }

  private:
    struct FullPath {};
    Dll(FullPath, const std::wstring& path);

    std::wstring name_;
    HINSTANCE__* module_ = nullptr;
    bool owned_ = false;
};

// The UTF-8 form of a DLL name, for messages.
std::string dllNameText(const Dll& dll);

// One function of a Dll, looked up once when built. `FunctionPointer` is the function's pointer
// type, calling convention included, e.g. BOOL(WINAPI*)(HANDLE, PBOOL).
template <class FunctionPointer>
class DllFunction {
  public:
    DllFunction(const Dll& dll, std::string functionName)
        : dll_(dll),
          name_(std::move(functionName)),
          address_(reinterpret_cast<FunctionPointer>(dll_.getFunction(name_, false))) {}

    bool available() const noexcept { return address_ != nullptr; }
    const std::string& name() const noexcept { return name_; }

    // Calls the function. When it is not exported throws MrxError<std::runtime_error>
    // "<name>() function is not available in <dll>".
    template <class... Arguments>
    auto operator()(Arguments&&... arguments) const {
        if (!address_) {
            MRX_THROW(std::runtime_error, name_ << "() function is not available in " << dllNameText(dll_));
        }
        return address_(std::forward<Arguments>(arguments)...);
    }

  private:
    Dll dll_;
    std::string name_;
    FunctionPointer address_;
};
