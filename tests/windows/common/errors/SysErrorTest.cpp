#include <gtest/gtest.h>

#include <windows.h>
#include <winerror.h>
#include <oleauto.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "errors/ComError.h"
#include "errors/HandleClosers.h"
#include "errors/SysError.h"
#include "errors/MrxError.h"
#include "log/Logger.h"
#include "LogText.h"
#include "RowName.h"

namespace {

std::string logText() { return testlog::text(); }

// Only this process's records count: a program the test starts may write to the same log.
std::string ownRecordsSince(std::size_t offset) {
    const std::string text = logText().substr(offset);
    const std::string marker = "(PID: " + std::to_string(GetCurrentProcessId()) + ",";
    std::string own;
    for (std::size_t start = text.find('['); start != std::string::npos;) {
        const std::size_t next = text.find("\r\n[", start);
        const std::string record =
            text.substr(start, next == std::string::npos ? std::string::npos : next + 2 - start);
        if (record.find(marker) != std::string::npos) own += record;
        start = next == std::string::npos ? next : next + 2;
    }
    return own;
}

TEST(SysError, ComposesContextCodeAndSystemText) {
    const SysError error("CreateDirectory(C:\\Temp\\x) failed", ERROR_ACCESS_DENIED);
    EXPECT_STREQ(error.what(),
                 "CreateDirectory(C:\\Temp\\x) failed. System error [5](system error 5 (Access denied))")
        << "Wine's text for 5 is 'Access denied.'";
    EXPECT_EQ(error.errorCode(), 5u);
}

TEST(SysError, NullNameReadsSomeError) {
    const SysError error("Call failed;", ERROR_FILE_NOT_FOUND, nullptr);
    EXPECT_EQ(std::string(error.what()).rfind("Call failed; Some error [2](system error 2 (", 0), 0u)
        << error.what();
}

// The shared log may drop a record while other test programs hold it (ten attempts, then dropped), so
// an action whose record is looked for is repeated a few times.
bool logsRecord(const std::function<void()>& action, const std::string& expected) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto before = logText().size();
        action();
        if (ownRecordsSince(before).find(expected) != std::string::npos) return true;
    }
    return false;
}

TEST(SysError, UnresolvableModuleLeavesOutTheDescriptionAfterAWarning) {
    EXPECT_TRUE(logsRecord(
        [] {
            const SysError error("LoadThing(x) failed", 126, "System error",
                                 reinterpret_cast<const void*>(0x10));
            EXPECT_STREQ(error.what(), "LoadThing(x) failed. System error [126]");
        },
        "WARNING: GetModuleHandleEx() failed for 00000010 address."));
}

TEST(SysError, ModuleAddressInsideThisProgramIsResolved) {
    static int marker;
    const SysError error("X failed", ERROR_INVALID_HANDLE, "System error", &marker);
    EXPECT_EQ(std::string(error.what()).find("X failed. System error [6](system error 6 ("), 0u)
        << error.what();
}

TEST(SysError, ThrownDecorated) {
    try {
        MRX_THROW_OBJECT(SysError("CreateDirectory(C:\\Temp\\x) failed", ERROR_ACCESS_DENIED));
    } catch (const SysError& error) {
        const std::string text = error.what();
        EXPECT_EQ(text.rfind("SysErrorTest(", 0), 0u) << text;
        EXPECT_NE(text.find("): CreateDirectory(C:\\Temp\\x) failed. System error [5]"), std::string::npos)
            << text;
        EXPECT_EQ(error.errorCode(), 5u);
    }
}

struct TextCase {
    std::uint32_t code;
    const char* expected;
};

class SystemText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SystemText, IsCleanedUp) { EXPECT_EQ(systemErrorText(GetParam().code), GetParam().expected); }

// Wine's own message texts; the clean-up (no trailing full stop or line break) is what is tested.
INSTANTIATE_TEST_SUITE_P(Table, SystemText,
                         ::testing::Values(TextCase{ERROR_ACCESS_DENIED, "Access denied"},
                                           TextCase{ERROR_INVALID_HANDLE, "Invalid handle"},
                                           TextCase{0xDEADBEEF, "No description available"}),
                         [](const auto& info) { return rowname::of(info.param.code); });

TEST(SystemText, DescribeWrapsCodeAndText) {
    EXPECT_EQ(describeSystemError(ERROR_ACCESS_DENIED), "system error 5 (Access denied)");
    EXPECT_EQ(describeSystemError(0xFFFFFFFF), "system error 4294967295 (No description available)");
}

TEST(ComError, Win32FacilityIsDescribedByItsLowBits) {
    EXPECT_EQ(describeComError(static_cast<std::int32_t>(E_ACCESSDENIED)),
              "COM error 0x80070005 (Access denied)");
    EXPECT_EQ(describeComError(static_cast<std::int32_t>(E_FAIL)),
              "COM error 0x80004005 (" + systemErrorText(E_FAIL) + ")");
}

TEST(ComError, KeepsTheResultAndAddsTheErrorObjectText) {
    SetErrorInfo(0, nullptr);
    const ComError plain("CoCreateInstance(DOMDocument60) failed", static_cast<std::int32_t>(E_FAIL));
    EXPECT_EQ(plain.hresult(), static_cast<std::int32_t>(E_FAIL));
    EXPECT_EQ(std::string(plain.what()),
              "CoCreateInstance(DOMDocument60) failed: " + describeComError(E_FAIL));

    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(L"parser said no"));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
    const ComError described("load failed", static_cast<std::int32_t>(E_FAIL));
    EXPECT_EQ(std::string(described.what()),
              "load failed: " + describeComError(E_FAIL) + " - parser said no");
}

TEST(HandleClosers, NullAndInvalidHandlesAreIgnoredSilently) {
    const auto before = logText().size();
    closeHANDLE(nullptr);
    closeHANDLE(INVALID_HANDLE_VALUE);
    closeInternetHandle(nullptr);
    closeRegHandle(nullptr);
    EXPECT_EQ(ownRecordsSince(before), "");
}

TEST(HandleClosers, FailedCloseIsLogged) {
    EXPECT_TRUE(logsRecord([] { closeHANDLE(reinterpret_cast<HANDLE>(0x1A4)); },
                           "ERROR: CloseHandle(000001A4) failed with system error 6 (Invalid handle)"));
    EXPECT_TRUE(logsRecord([] { closeRegHandle(reinterpret_cast<void*>(0x1A8)); },
                           "ERROR: RegCloseKey(000001A8) failed with system error 6"));
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const auto beforeGood = logText().size();
    closeHANDLE(event);
    EXPECT_EQ(ownRecordsSince(beforeGood), "");
}

}  // namespace
