/*
 * Checks that an exception can be given the place where it was thrown without losing its own type
 * or state. makeMrxError is tested with hand-written locations, which allow the whole message to
 * be compared, and the throwing macros with the real place in this file. The message has the form
 * "file(line) at function(): text".
 */
#include <gtest/gtest.h>

#include "errors/MrxError.h"

namespace {

// An exception with state beyond its text, used to show that code() survives the decoration.
class CodedError : public std::runtime_error {
  public:
    CodedError(const std::string& text, int code) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

[[noreturn]] void throwInvalid(int value) { MRX_THROW(std::invalid_argument, "bad value " << value); }

TEST(MrxError, DecoratesWithFileLineAndFunction) {
    const SourceLocation location("C:\\build\\src\\SysInfo", "SysInfo::getProcessModulePath", 257);
    const auto error =
        makeMrxError<std::runtime_error>(std::string("GetModuleFileName(NULL) failed"), location);
    EXPECT_STREQ(error.what(),
                 "SysInfo(257) at SysInfo::getProcessModulePath(): GetModuleFileName(NULL) failed");
}

TEST(MrxError, FileWithoutSeparatorsIsShownWhole) {
    const auto error =
        makeMrxError<std::logic_error>(std::string("out of order"), SourceLocation("Step", "f", 3));
    EXPECT_STREQ(error.what(), "Step(3) at f(): out of order");
}

TEST(MrxError, KeepsTheStateOfItsBaseAndIsCaughtAsIt) {
    try {
        // What is thrown is an MrxError<CodedError>, which derives from CodedError, so handlers
        // for the plain type still catch it.
        MRX_THROW_OBJECT(CodedError("denied", 5));
    } catch (const CodedError& error) {
        EXPECT_EQ(error.code(), 5);
        EXPECT_NE(std::string(error.what()).find("(): denied"), std::string::npos);
        const auto* decorated = dynamic_cast<const MrxError<CodedError>*>(&error);
        ASSERT_NE(decorated, nullptr);
        // TEST builds the class name from the suite and test names, so renaming this test changes
        // the expected text.
        EXPECT_EQ(decorated->location().function,
                  "`anonymous-namespace'::MrxError_KeepsTheStateOfItsBaseAndIsCaughtAsIt_Test::TestBody");
    }
}

TEST(MrxError, StreamedMessageAndStandardHierarchy) {
    try {
        throwInvalid(42);
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        const std::string text = error.what();
        // rfind with position 0 matches at the very start only. The line number after the
        // parenthesis is left out so that edits above do not break the test.
        EXPECT_EQ(text.rfind("MrxErrorTest(", 0), 0u) << text;
        EXPECT_NE(text.find(") at `anonymous-namespace'::throwInvalid(): bad value 42"), std::string::npos)
            << text;
    }
}

TEST(MrxError, CopiesCarryTheDecoratedMessage) {
    const auto original =
        makeMrxError<std::length_error>(std::string("too long"), SourceLocation("a/b.c", "g", 1));
    const MrxError<std::length_error> copy = original;
    EXPECT_STREQ(copy.what(), original.what());
}

}  // namespace
