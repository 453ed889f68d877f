/*
 * Checks MessageBoxRequest without showing a box: an environment variable holds a script of
 * answers, and show() returns the next one instead of waiting for a user. The tests cover the
 * order of answers, which numbers are accepted, the log record an answered box leaves, and texts
 * taken from string resources. The fixture restores the variable and the resource language after
 * each test, because both are shared by the whole process.
 */
#include "text/MessageBoxRequest.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "text/Resource.h"
#include "log/Logger.h"
#include "resources/StringIds.h"
#include "LogText.h"
#include "RowName.h"

namespace {

using ::testing::HasSubstr;

// Sets the answer script for one test and removes it afterwards, so that no real box can block a run.
class ScriptedMessageBox : public ::testing::Test {
  protected:
    void script(const char* answers) { SetEnvironmentVariableA(MessageBoxRequest::kScriptVariable, answers); }
    void TearDown() override {
        // A null value deletes the variable. TearDown also runs after a failed assertion, so no
        // script leaks into the next test.
        SetEnvironmentVariableA(MessageBoxRequest::kScriptVariable, nullptr);
        StringResource::setLanguage(savedLanguage_);
    }
    // Read when the fixture is constructed, before the test body can change the language.
    StringResource::LangId savedLanguage_ = StringResource::language();
};

// Blanks around the numbers are allowed. After 6, 7 and 2 are used up, the fourth call gets 2
// again.
TEST_F(ScriptedMessageBox, AnswersInTurnAndRepeatsTheLast) {
    script("6, 7,2");
    MessageBoxRequest box;
    box.setCaption("caption").setText("text").setButtons(MB_YESNOCANCEL);
    EXPECT_EQ(box.show(), IDYES);
    EXPECT_EQ(box.show(), IDNO);
    EXPECT_EQ(box.show(), IDCANCEL);
    EXPECT_EQ(box.show(), IDCANCEL);
    // A new script starts from its beginning.
    script("1");
    EXPECT_EQ(box.show(), IDOK);
}

struct AnswerCase {
    const char* script;
    int answer;
};
class ScriptedAnswers : public ScriptedMessageBox, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ScriptedAnswers, OnlyIdOkToIdNoPassThrough) {
    script(GetParam().script);
    EXPECT_EQ(MessageBoxRequest().setText("t").show(), GetParam().answer);
}
// Anything but a number from 1 to 7 gives 0: values outside the range, words, blanks, an empty
// item, and 99999999999, which does not fit in an int.
INSTANTIATE_TEST_SUITE_P(Answers, ScriptedAnswers,
                         ::testing::Values(AnswerCase{"1", IDOK}, AnswerCase{"2", IDCANCEL},
                                           AnswerCase{"3", IDABORT}, AnswerCase{"4", IDRETRY},
                                           AnswerCase{"5", IDIGNORE}, AnswerCase{"6", IDYES},
                                           AnswerCase{"7", IDNO}, AnswerCase{"0", 0}, AnswerCase{"8", 0},
                                           AnswerCase{"11", 0}, AnswerCase{"yes", 0}, AnswerCase{" ", 0},
                                           AnswerCase{",", 0}, AnswerCase{"99999999999", 0}),
                         [](const auto& info) { return rowname::of(info.param.script); });

TEST_F(ScriptedMessageBox, LogsTheBoxWithItsResourceTexts) {
    StringResource::setLanguage(1033);
    // Process id and tick count make the text unique to this run, so an older record in the log
    // cannot satisfy the check.
    const std::string marker =
        "pid " + std::to_string(GetCurrentProcessId()) + " tick " + std::to_string(GetTickCount());
    script("2");
    const testlog::Watch log;
    MessageBoxRequest box;
    box.setCaption(IDS_ERROR_CAPTION).setText("Unable to download " + marker).setIcon(MB_ICONERROR);
    EXPECT_EQ(box.caption, "Error - Quill Installer");
    // The icon is kept apart from the buttons, which stay at 0, the plain OK box.
    EXPECT_EQ(box.buttons, 0u);
    EXPECT_EQ(box.show(), IDCANCEL);
    // 0x2010 is the error icon, 0x10, joined with the task-modal flag, 0x2000, which the test did
    // not set itself.
    EXPECT_THAT(log.appended(),
                HasSubstr("Message box answered by script with 2: flags 0x2010, caption 'Error - Quill "
                          "Installer', text 'Unable to download " +
                          marker + "'"));
}

TEST_F(ScriptedMessageBox, TextFromAMissingIdIsEmpty) {
    MessageBoxRequest box;
    // The unsigned number selects the resource overload. An id without a string gives an empty
    // text and no exception, while the caption shows that a known id still resolves.
    box.setText(9999u).setCaption(IDS_WARNING_CAPTION);
    EXPECT_EQ(box.text, "");
    EXPECT_FALSE(box.caption.empty());
}

}  // namespace
