#pragma once

// The installer's main flow from start-up to the exit code. One object per run over one RunState;
// run() is the table of contents and each phase is a member function, grouped into files the way
// the run goes: start-up and checks (StartUpAndChecks.cpp), download and verification
// (DownloadAndVerification.cpp), the installation (InstallationPhase.cpp), what follows it
// (AfterInstallation.cpp) and the closing steps (ClosingSteps.cpp).

#include <string>

#include "RunState.h"
#include "Services.h"

namespace online {

class RunSequence {
  public:
    explicit RunSequence(Services& services, OwnBundle bundle = OwnBundle());

    // Runs the whole installation for `commandLine` (the process's full command line, program
    // first) and returns the exit code. Never throws.
    ExitCode run(const std::wstring& commandLine);

    const RunState& state() const { return state_; }

  private:
    // How a phase lets the run go on or end it.
    enum class Next { Continue, CloseAndReturn, ReturnWithoutClosing };

    // Start-up and checks.
    Next startUp(const std::wstring& commandLine);
    Next readOptions();
    Next handleTestSwitches();
    Next checkBeforeDownload();
    Next checkReachability();
    // Download and verification.
    Next startDownloadAndWelcome();
    Next finishDownload();
    Next verifyDownload();
    Next endWithDownloadFailure(ExitCode code, CheckError checkError);
    void buildDownloadList();
    void takeConfiguration();
    void takePingSettings();
    void checkPartnerLibrary();
    void handOverArrivals();
    // The installation.
    Next screensAndPartnerOffer();
    Next prepareInstallation();
    void removeSameReleaseBuilds();
    Next install();
    // After the installation.
    void afterInstallation();
    // Closing steps and the ends of a run.
    ExitCode closingSteps();
    ExitCode endWithoutClosing();
    ExitCode endAfterException();

    // Shared by the phases.
    const DownloadRequest* findRequest(const std::string& name) const;
    std::string runtimePackagePath() const;
    void releaseInstallFlag();
    void destroyDownloadObjects();
    void sendPing(char site, ExitCode exitCode, int errorId, int errorDetail);
    void showError(const std::string& text);
    bool installFolderFits(const std::string& folder, const std::string& commandLine, std::string* property);
    bool installWithDefaultsInstead(const char* page);
    std::string text(int stringId);

    Services& s_;
    OwnBundle bundle_;
    RunState state_;
};

}  // namespace online
