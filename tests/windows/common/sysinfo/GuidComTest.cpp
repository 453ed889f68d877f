/*
 * Checks Guid's conversions between text, the native GUID structure and generated values, and then
 * the COM and OLE scope objects. The scope tests compare what ComInitializer and OleInitializer
 * report with what probeApartment finds on the thread before and after them. COM initialisation
 * belongs to a thread, so each of those tests runs on a new thread, where no earlier state can
 * change the outcome.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <thread>

#include "errors/ComError.h"
#include "sysinfo/ComInitializer.h"
#include "sysinfo/Guid.h"
#include "TestSupport.h"
#include "errors/MrxError.h"
#include "RowName.h"

namespace {

const char* const kBraced = "{A520A1A4-1780-4FF6-BD18-167343C5AF16}";

class GuidText : public ::testing::TestWithParam<const char*> {};

// Braces, dashes and letter case are optional on input, but toString gives one form: braces,
// dashes and capitals.
TEST_P(GuidText, ParsesToTheSameGuid) {
    const Guid parsed{std::string(GetParam())};
    EXPECT_EQ(parsed.toString(), kBraced);
    EXPECT_EQ(parsed, Guid(std::wstring(L"{A520A1A4-1780-4FF6-BD18-167343C5AF16}")));
}

INSTANTIATE_TEST_SUITE_P(Table, GuidText,
                         ::testing::Values("{A520A1A4-1780-4FF6-BD18-167343C5AF16}",
                                           "{a520a1a4-1780-4ff6-bd18-167343c5af16}",
                                           "A520A1A4-1780-4FF6-BD18-167343C5AF16",
                                           "A520A1A417804FF6BD18167343C5AF16",
                                           "{A520A1A417804FF6BD18167343C5AF16}"),
                         [](const auto& info) { return rowname::of(rowname::exact(info.param)); });

TEST(Guid, MatchesTheSystemsLayout) {
    // The first three groups are integers while BD18 and the last group are eight single bytes in
    // reading order, so a byte-order mistake in the conversion would show here.
    const GUID native = {0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};
    EXPECT_EQ(Guid(native), Guid(std::string(kBraced)));
    GUID back{};
    Guid(native).toNative(back);
    EXPECT_TRUE(IsEqualGUID(back, native));
    EXPECT_EQ(Guid().toString(), "{00000000-0000-0000-0000-000000000000}");
}

TEST(Guid, BadTextThrowsWithTheText) {
    for (const char* text : {"nonsense", "{A520A1A4-1780-4FF6-BD18-167343C5AFZZ}", ""}) {
        try {
            Guid parsed{std::string(text)};
            ADD_FAILURE() << "parsed " << text;
        } catch (const MrxError<ComError>& error) {
            // The offending text must stand between the parentheses; for the empty string that
            // means "IIDFromString() failed".
            EXPECT_NE(std::string(error.what()).find("IIDFromString(" + std::string(text) + ") failed"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(Guid, GeneratedGuidsDifferAndRoundTrip) {
    const Guid first = Guid::generate();
    const Guid second = Guid::generate();
    EXPECT_NE(first, second);
    const std::string text = first.toString();
    // 32 hexadecimal digits, 4 dashes and 2 braces make 38 characters.
    EXPECT_EQ(text.size(), 38u);
    EXPECT_EQ(Guid(text), first);
}

// Whether the calling thread has COM initialised (and in which model), asked without changing it.
HRESULT probeApartment(DWORD model) {
    // S_OK means the thread had no COM yet, S_FALSE that it already runs in this model, and a
    // failure that it runs in the other one. Both success codes add a count that must be taken
    // back, while a failure adds none, hence the SUCCEEDED test before CoUninitialize.
    const HRESULT result = CoInitializeEx(nullptr, model);
    if (SUCCEEDED(result)) CoUninitialize();
    return result;
}

TEST(ComScopes, InitialiseAndUninitialiseInBalance) {
    std::thread([] {
        {
            const ComInitializer com;
            EXPECT_TRUE(com.succeeded());
            EXPECT_EQ(probeApartment(COINIT_APARTMENTTHREADED), S_FALSE);
            // The inner scope gets S_FALSE from COM, which still counts as success and has to be
            // balanced by its own uninitialise.
            const ComInitializer nested;
            EXPECT_TRUE(nested.succeeded());
        }
        // Asking for the other model makes this strict: one count left over by either scope would
        // give an error instead of S_OK.
        EXPECT_EQ(probeApartment(COINIT_MULTITHREADED), S_OK);
        {
            const OleInitializer ole;
            EXPECT_TRUE(ole.succeeded());
            EXPECT_EQ(probeApartment(COINIT_APARTMENTTHREADED), S_FALSE);
        }
        EXPECT_EQ(probeApartment(COINIT_MULTITHREADED), S_OK);
    }).join();
}

TEST(ComScopes, AFailureIsLoggedAndLeavesTheThreadAsItWas) {
    std::thread([] {
        // Both scopes ask for a single-threaded apartment, so a thread already in the
        // multithreaded one makes them fail with 0x80010106, the changed-mode error.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        const testsupport::LogWatch log;
        {
            const ComInitializer com;
            EXPECT_FALSE(com.succeeded());
            const OleInitializer ole;
            EXPECT_FALSE(ole.succeeded());
        }
        EXPECT_TRUE(log.containsPrefix("WARNING", "CoInitialize failed with COM error 0x80010106"));
        EXPECT_TRUE(log.containsPrefix("WARNING", "OleInitialize failed with COM error 0x80010106"));
        // Still in the multithreaded apartment: neither scope uninitialised it.
        EXPECT_EQ(probeApartment(COINIT_MULTITHREADED), S_FALSE);
        // Balances the CoInitializeEx at the start of this thread, not anything the scopes did.
        CoUninitialize();
    }).join();
}

}  // namespace
