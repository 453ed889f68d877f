#pragma once

// The bridge to an installed runtime's own deployment library ("bin\deploy.dll" under its home),
// which owns the user's browser-content setting, the security decisions the user asked the runtime
// to remember, and the runtime's system deployment configuration. One loader per use, on the main
// flow's thread; the libraries are freed when it ends, the deployment library first.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "errors/UniqueHandle.h"

class DeployLibLoader {
  public:
    class DeployLibLoaderError : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    // What one call asks; exactly one per call.
    enum class Query {
        UserWebQuillStatus,
        UserPreviousDecisionsExist,
        ClearUserPreviousDecisions,
        ResetUserPreviousDecisions,
        SystemConfig,
    };

    // Loads "msvcr100.dll" and then "deploy.dll" from `quillHome`\bin by their full paths (the
    // runtime's own copies, never one found elsewhere) and resolves RegisterDeployEx. `quillHome` is
    // UTF-8. Throws DeployLibLoaderError (logged) for an empty home, a library that does not load or
    // a missing entry point.
    explicit DeployLibLoader(const std::string& quillHome);
    ~DeployLibLoader();
    DeployLibLoader(const DeployLibLoader&) = delete;
    DeployLibLoader& operator=(const DeployLibLoader&) = delete;

    // True when the library says web content is not enabled for the user (result 0 only).
    bool isQuillPluginDisabled();
    // True when the user has security decisions of the last 30 days.
    bool isPreviousSecurityDecisionsExist();
    bool doClearUserPreviousDecisions();
    bool doResetUserPreviousDecisions();
    // Turns the runtime's expiration check off in its system configuration.
    bool turnOffSecurityBaselineCheck();

    // One call of RegisterDeployEx: 1 yes or done, 0 no or not found, -1 a failure (of the call
    // itself or inside the library).
    std::int32_t QueryDeploy(Query query, std::int32_t periodDays, const std::wstring& configText);

  private:
    static void LogResult(const char* operation, bool result);

    using RegisterDeployEx = int(__cdecl*)(void* query, void* reply);

    OwnedModule runtimeLibrary_;
    OwnedModule secondLibrary_;  // never set; freed when present
    OwnedModule deployLibrary_;
    RegisterDeployEx registerDeployEx_ = nullptr;
};
