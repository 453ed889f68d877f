#pragma once

// The installer's main flow from start-up to the exit code. One object per run; each phase is a
// member function, so the order of a run reads top to bottom in run().

#include <optional>
#include <string>
#include <vector>

#include "Services.h"

namespace online {

// The own bundle: what this installer installs.
struct OwnBundle {
    static constexpr const char* kVersionText = "1.8.0_65-b17";
    int productType = 0;
    int architecture = 32;
    std::string builtInConfigAddress;
};

struct RunState {
    int exitCode = 0;
    bool silent = false;
    bool downloadOnly = false;
    bool showUsage = false;
    bool showVerify = true;
    bool familyUpgrade = false;
    bool sponsors = false;
    UiLocale locale;
    std::string configAddress;
    std::string msiCommandLine = " ";
    std::string transformsOption;
    std::string installDirectory;
    std::string caption;
    std::string architectureLabel = "32bit";
    std::string oldVersion;
    std::string auVersion = "XX";
    int spStatus = -1;
    int auStatus = -99;
    bool changeFolder = false;
    int dialogStatus = 0;
    int offerResult = 0;
    int msiStatusError = 0;
    int msiStatusExtendedError = 0;
    std::string deployStatus = "YY";
    std::optional<InstalledRuntime> installedRuntime;
    std::vector<DownloadRequest> downloadList;
    std::string runtimePackage;  // its name in the download list; empty when it is not supported
    std::vector<std::string> cleanupList;
    std::vector<InstalledRuntime> installedRuntimes;
    // Bookkeeping of the run itself.
    bool comInitialized = false;
    bool flagAcquired = false;
    bool downloadStarted = false;
    bool downloaderAlive = false;
    std::string message;
    int failedErrorId = 0;
    int failedErrorDetail = 0;
    DownloadOutcome download;
    RemovalData removal;
    std::string programPath;
};

class RunSequence {
  public:
    explicit RunSequence(Services& services, OwnBundle bundle = OwnBundle());

    // Runs the whole installation for `commandLine` (the process's full command line, program
    // first) and returns the exit code. Never throws.
    int run(const std::wstring& commandLine);

    const RunState& state() const { return state_; }

  private:
    // How a phase lets the run go on or end it.
    enum class Next { Continue, CloseAndReturn, ReturnWithoutClosing };

    Next startUp(const std::wstring& commandLine);
    Next readOptions();
    Next handleTestSwitches();
    Next checkBeforeDownload();
    Next startDownloadAndWelcome();
    Next finishDownload();
    Next verifyDownload();
    Next screensAndPartnerOffer();
    Next prepareInstallation();
    Next install();
    void afterInstallation();
    int closingSteps();
    int endWithoutClosing();
    int endAfterException();

    void buildDownloadList();
    const DownloadRequest* findRequest(const std::string& name) const;
    std::string runtimePackagePath() const;
    void takeConfiguration();
    void takePingSettings();
    void destroyDownloadObjects();
    void sendPing(char site, int exitCode, int errorId, int errorDetail);
    void showError(const std::string& text, bool taskModal);
    std::string text(int stringId);

    Services& s_;
    OwnBundle bundle_;
    RunState state_;
};

// True for the auto-update launch methods "qau" and "qau-m", in any case.
bool isAutoUpdateMethod(const std::string& installMethod);

// The program path from a command line: its first argument, quoted or not.
std::string firstArgument(const std::wstring& commandLine);

}  // namespace online
