#pragma once

// The values the run sequence and its subsystems hand each other through the interfaces of
// Services.h. Nothing here includes a Windows header, so the sequence also builds and runs natively.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ExitCodes.h"

// A file kept open against replacement (src/windows/common/crypto); only the Windows side knows it.
class ArrivingDecode;
class HeldFile;

namespace online {

// A runtime found on the machine (product type 0 runtime, 1 development kit, 2 companion toolkit).
struct InstalledRuntime {
    int productType = 0;
    int architecture = 32;
    std::string version;  // full text form
    std::string homeDirectory;
};

// The user-interface language: a Windows language id and its tag ("en" is 1033).
struct UiLocale {
    std::uint16_t languageId = 1033;
    std::string tag = "en";
    bool isEnglish() const { return languageId == 1033; }
};

// What the reinstall check decided about this installation.
enum class ReinstallAnswer {
    StopWithoutError,  // a newer (or the same) build is installed: nothing to do, exit 0
    Refuse,            // the installation must not go on: exit -1
    GoOn,
};

// A file the installer may download. A build without the file's digest does not support it.
struct PackageName {
    std::string name;
    bool supported = true;
};

// What the pings report of the run and where they go; the run keeps them and hands them to the
// registry (storePingSettings) and to every ping (PingData).
struct PingSettings {
    std::string installMethod = "qchrome";  // at most 19 characters
    std::string postStatusAddress;          // at most 255 characters
    std::string countryLookupAddress;       // at most 255 characters
    std::string countryCode;                // at most 2 characters
    bool pingsEnabled = false;
};

// The answer of a reachability probe; the values are those the network layer logs.
enum class Reachability {
    Reachable = 0,
    ProxyAuthenticationRequired = 1,
    NotFound = 2,
    RequestFailed = 3,
    OtherHttpStatus = 4,
};

// One file the downloader fetches.
struct DownloadRequest {
    std::string name;
    std::string localPath;
    bool vital = true;
    bool partnerResolver = false;
    // Un-compressed as it arrives (the checks un-compress it after its digest has matched).
    bool decodeWhileArriving = false;
};

// What the installer configuration document says that the run uses.
struct InstallerConfig {
    std::string sponsorPreference;
    std::string postStatus;
    std::string countryLookup;
    std::string onlineOptions;
    std::string msiUrl;
    std::string sponsorInfo;
    bool ignoreNbi = false;
};

// A downloaded file as it arrived: the SHA-256 text of its bytes, taken while they were written, and
// the hold that has kept anyone from changing them since. Without a hold the file must be read again to
// be vouched for.
struct ArrivedFile {
    std::string localPath;
    std::string sha256;
    std::shared_ptr<HeldFile> hold;
    // For a package decoded from the same bytes as they arrived: that decoding, maybe still running.
    std::shared_ptr<ArrivingDecode> decoding;
};

struct DownloadOutcome {
    enum class Kind { Completed, DownloadingError, ConfigParsingError, Cancelled };
    Kind kind = Kind::Completed;
    std::string failedUrl;
    std::string failedPath;
    int errorId = 0;
    int errorDetail = 0;
    InstallerConfig config;
    std::vector<std::string> doneFiles;        // names whose transfer finished
    std::vector<std::string> downloadedPaths;  // local paths for the cleanup list
    std::vector<ArrivedFile> arrived;          // the files that arrived held, for the checks
    bool isDone(const std::string& name) const {
        for (const auto& done : doneFiles) {
            if (done == name) return true;
        }
        return false;
    }
};

// Why a post-download check failed; the values are reported in pings.
enum class CheckError {
    None = 0,
    Missing = 900,
    Corrupt = 901,
    UncompressFailed = 904,
};

// What one post-download check found: None and no message when the file passed, else why it failed
// and the message the user is shown.
struct CheckOutcome {
    CheckError error = CheckError::None;
    std::string message;
    bool passed() const { return error == CheckError::None; }
};

enum class MessageIcon { Information, Warning, Error };

// How the user left a screen.
enum class DialogResult {
    None = 0,
    Cancelled = 1,
    Next = 2,
    Back = 3,
    LinkAction = 4,
    // The page could not be loaded, so the screen never had a button to press.
    NotShown = 5,
};

struct AutoUpdateState {
    bool installed = false;
    std::string version;
};

struct RemovalData {
    std::string report;
};

// The values a ping reports.
struct PingData {
    char site = 'E';
    ExitCode exitCode = ExitCode::Success;
    int errorId = 0;
    int errorDetail = 0;
    int msiStatusError = 0;
    int msiStatusExtendedError = 0;
    std::string deployStatus;
    std::string oldVersion;
    std::string auVersion;
    int auStatus = -99;
    int spStatus = -1;
    std::string architecture;
    RemovalData removal;
    PingSettings settings;
};

}  // namespace online
