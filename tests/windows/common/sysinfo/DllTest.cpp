/*
 * Checks that Dll loads a library by name, looks up its functions and keeps the module loaded
 * while copies of the object exist, and that DllFunction wraps one looked-up function as a typed
 * call. Failures are expected as exceptions whose text names the library and function.
 * GetModuleHandleW serves as the independent witness throughout, since it reports a loaded module
 * without adding a reference to it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "sysinfo/Dll.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"

namespace {

std::string tail(const std::exception& error) {
    // Drops everything through the first "(): ", four characters, so the checks do not depend on
    // what precedes it; text without that mark is returned whole.
    const std::string what = error.what();
    const std::size_t at = what.find("(): ");
    return at == std::string::npos ? what : what.substr(at + 4);
}

TEST(Dll, LoadsFromTheSystemFolderAndFindsFunctions) {
    const Dll kernel(L"kernel32.dll");
    EXPECT_EQ(kernel.handle(), GetModuleHandleW(L"kernel32.dll"));
    EXPECT_EQ(kernel.getFunction("GetTickCount", false),
              reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount")));
    EXPECT_EQ(kernel.getFunction("NoSuchFunction", false), nullptr);
    try {
        kernel.getFunction("NoSuchFunction", true);
        FAIL() << "no exception";
    } catch (const MrxError<SysError>& error) {
        // A result of 0 from rfind with start 0 means "begins with"; the system's own error text
        // that follows is left uncompared.
        EXPECT_EQ(tail(error).rfind("GetProcAddress(kernel32.dll, NoSuchFunction) failed. ", 0), 0u)
            << error.what();
        EXPECT_EQ(error.errorCode(), static_cast<std::uint32_t>(ERROR_PROC_NOT_FOUND));
    }
}

TEST(Dll, MissingLibraryThrows) {
    try {
        Dll missing(L"no_such_library.dll");
        FAIL() << "no exception";
    } catch (const MrxError<SysError>& error) {
        EXPECT_EQ(tail(error).rfind("LoadLibraryW(no_such_library.dll) failed. ", 0), 0u) << error.what();
    }
}

TEST(Dll, TheModuleStaysWhileAnyCopyLives) {
    ASSERT_EQ(GetModuleHandleW(L"cabinet.dll"), nullptr) << "the test needs a library nobody else loaded";
    {
        auto original = std::make_unique<Dll>(L"cabinet.dll");
        const Dll copy(*original);
        Dll assigned(L"kernel32.dll");
        // The target already holds kernel32.dll, so this covers assignment over a loaded library,
        // not just copying into an empty object.
        assigned = copy;
        original.reset();
        EXPECT_NE(GetModuleHandleW(L"cabinet.dll"), nullptr);
        EXPECT_EQ(assigned.name(), L"cabinet.dll");
        EXPECT_NE(assigned.getFunction("FCICreate", false), nullptr);
    }
    // Both remaining objects ended with the block; a null handle here shows that every reference
    // they took was given back.
    EXPECT_EQ(GetModuleHandleW(L"cabinet.dll"), nullptr);
}

TEST(DllFunction, CallsWhenPresentAndThrowsWhenMissing) {
    const Dll kernel(L"kernel32.dll");
    const DllFunction<DWORD(WINAPI*)()> processId(kernel, "GetCurrentProcessId");
    ASSERT_TRUE(processId.available());
    EXPECT_EQ(processId(), GetCurrentProcessId());

    const DllFunction<BOOL(WINAPI*)(int)> missing(kernel, "NoSuchFunction");
    EXPECT_FALSE(missing.available());
    try {
        missing(1);
        FAIL() << "no exception";
    } catch (const MrxError<std::runtime_error>& error) {
        EXPECT_EQ(tail(error), "NoSuchFunction() function is not available in kernel32.dll");
    }
}

}  // namespace
