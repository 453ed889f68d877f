/*
 * Answers screen requests with a log record and at most a fixed result, so control returns to the
 * caller at once. No state is kept between calls, so their order does not matter here. The
 * returned values still steer the run, because RunSequence branches on them.
 */
#include "StandIns.h"

#include "log/Logger.h"

namespace online::standin {

namespace {

// The argument lands unparenthesised behind the first <<, which lets one use chain several values.
#define STAND_IN(streamed) LOG_INFO("Stand-in " << streamed)

}  // namespace

bool Screens::errorHelpDialog(int messageId) {
    STAND_IN("CErrorHelpDialog(" << messageId << ") cancelled");
    // False makes checkReachability release the install flag and end the run; true would make it
    // probe the address again.
    return false;
}

DialogResult Screens::welcome(bool& changeFolder) {
    STAND_IN("WelcomeDialog shown, Install pressed");
    changeFolder = false;
    return DialogResult::Next;
}

DialogResult Screens::changeFolder(std::string& folder) {
    STAND_IN("ChangeFolderDialog(" << folder << "), Next pressed");
    // The caller's folder stays as it was passed in.
    return DialogResult::Next;
}

void Screens::showProgress(const std::vector<std::string>&) { STAND_IN("ProgressDialog shown"); }
void Screens::hideProgress() { STAND_IN("ProgressDialog hidden"); }
void Screens::errorDialog(int errorCode) { STAND_IN("ErrorDialog(" << errorCode << ")"); }
void Screens::testFinalDialog(bool showVerify) { STAND_IN("completion screen test, verify " << showVerify); }
void Screens::testSetupErrorDialog() { STAND_IN("ErrorDialog(0) test"); }
void Screens::testProgressDialog() { STAND_IN("ProgressDialog test"); }
void Screens::testWelcomeDialog() { STAND_IN("WelcomeDialog test"); }
void Screens::testChangeDialog(const std::string& folder) { STAND_IN("ChangeFolderDialog test " << folder); }
void Screens::testErrorHelpDialog() { STAND_IN("CErrorHelpDialog(2029) test"); }

void CompletionScreens::finishUiInstallationWithSecurityPrompts(const InstalledRuntime&, bool, bool,
                                                                const std::string&) {
    STAND_IN("FinishUIInstallationWithSecurityPrompts()");
}

}  // namespace online::standin
