#include "DeployLibLoader.h"

#include <windows.h>

#include <cstring>

#include "files/FileUtils.h"
#include "errors/SysError.h"
#include "log/Logger.h"
#include "sysinfo/SystemLibraries.h"
#include "tstrings/tstrings.h"

namespace {

// The records the library reads and writes: 32-bit fields, the layout of a 32-bit process.
struct DeployQueryRecord {
    std::int32_t size;
    std::int32_t fixed4;
    std::int32_t reserved[3];
    std::int32_t fixed2;
    std::int32_t userWebQuillStatus;
    std::int32_t userPreviousDecisionsExist;
    std::int32_t clearUserPreviousDecisions;
    std::int32_t resetUserPreviousDecisions;
    std::int32_t systemConfig;
    std::int32_t periodDays;
    // Set for SystemConfig and null for the other queries; it points into the caller's string,
    // which must outlive the call.
    const wchar_t* configText;
};

// The library's answer sits at byte 28, behind bytes this code leaves at zero: 28 + 4 gives the 32
// asserted below in 32-bit and 64-bit builds alike.
struct QuerySlot {
    unsigned char unused[28];
    std::int32_t result;
};

struct DeployReplyRecord {
    std::int32_t reserved0;
    std::int32_t slotCount;
    std::int32_t reserved1;
    QuerySlot* slots;
};

static_assert(sizeof(QuerySlot) == 32, "a result slot is 32 bytes");
#if !defined(_WIN64)
// Twelve 32-bit fields (reserved counts as three) make 48 bytes, and a 4-byte pointer brings them
// to 52. A 64-bit pointer changes the sum, hence the condition around these checks.
static_assert(sizeof(DeployQueryRecord) == 52, "the request record is 52 bytes");
static_assert(sizeof(DeployReplyRecord) == 16, "the reply record is 16 bytes");
#endif

const char* queryName(DeployLibLoader::Query query) {
    switch (query) {
        case DeployLibLoader::Query::UserWebQuillStatus:
            return "userWebQuillStatus";
        case DeployLibLoader::Query::UserPreviousDecisionsExist:
            return "userPreviousDecisionsExist";
        case DeployLibLoader::Query::ClearUserPreviousDecisions:
            return "clearUserPreviousDecisions";
        case DeployLibLoader::Query::ResetUserPreviousDecisions:
            return "resetUserPreviousDecisions";
        case DeployLibLoader::Query::SystemConfig:
            return "systemConfig";
    }
    return "unknown";
}

// Logs before throwing, so the reason is on record whatever the catcher does with the exception.
[[noreturn]] void fail(const std::string& message, const std::string& logged) {
    LOG_ERROR(logged);
    throw DeployLibLoader::DeployLibLoaderError(message);
}

HMODULE loadByFullPath(const std::string& path) {
    // The library's own dependencies are found beside it and in the system folder, never beside us.
    return systemlibraries::loadByFullPath(tstrings::toUtf16(path));
}

}  // namespace

// The C runtime is loaded first so that deploy.dll finds that copy already in the process. If a
// later step throws, the destructor does not run, but the owning members still free what was
// loaded.
DeployLibLoader::DeployLibLoader(const std::string& quillHome) {
    if (quillHome.empty())
        fail("quillHome is empty. Fail to load deploy lib", "quillHome is empty. Fail to load deploy lib.");
    LOG_INFO("DeployLibLoader: quillHome is " << quillHome);
    const std::string runtimePath = FileUtils::join(FileUtils::join(quillHome, "bin"), "msvcr100.dll");
    LOG_INFO("msvcrLib path is " << runtimePath);
    runtimeLibrary_.reset(loadByFullPath(runtimePath));
    if (!runtimeLibrary_) {
        LOG_SYSTEM_FAILURE("LoadLibraryExW(" + runtimePath + ")", GetLastError());
        fail("Failed to load msvcr library", "Failed to load msvcr library");
    }
    const std::string deployPath = FileUtils::join(quillHome, "bin\\deploy.dll");
    LOG_INFO("DeployLib path is " << deployPath);
    deployLibrary_.reset(loadByFullPath(deployPath));
    if (!deployLibrary_) {
        LOG_SYSTEM_FAILURE("LoadLibraryExW(" + deployPath + ")", GetLastError());
        fail("Failed to load Deploy library", "Failed to load Deploy library");
    }
    // The pointer is usable only while deployLibrary_ stays loaded.
    registerDeployEx_ = reinterpret_cast<RegisterDeployEx>(
        reinterpret_cast<void*>(GetProcAddress(deployLibrary_.get(), "RegisterDeployEx")));
    if (!registerDeployEx_)
        fail("Failed to GetProcAddress(RegisterDeployEx)", "Failed to GetProcAddress(RegisterDeployEx)");
}

DeployLibLoader::~DeployLibLoader() {
    // The deployment library depends on the runtime library: it goes first.
    deployLibrary_.reset();
    secondLibrary_.reset();
    runtimeLibrary_.reset();
}

std::int32_t DeployLibLoader::QueryDeploy(Query query, std::int32_t periodDays,
                                          const std::wstring& configText) {
    // The slot starts at zero, so a successful call that leaves it untouched reads as 0, "no".
    QuerySlot slot;
    std::memset(&slot, 0, sizeof(slot));
    DeployReplyRecord reply{0, 1, 0, &slot};
    DeployQueryRecord request;
    std::memset(&request, 0, sizeof(request));
    request.size = 52;
    request.fixed4 = 4;
    request.fixed2 = 2;
    request.periodDays = periodDays;
    // Sets the one flag that selects the operation; the others stay zero from the memset.
    switch (query) {
        case Query::UserWebQuillStatus:
            request.userWebQuillStatus = 1;
            break;
        case Query::UserPreviousDecisionsExist:
            request.userPreviousDecisionsExist = 1;
            break;
        case Query::ClearUserPreviousDecisions:
            request.clearUserPreviousDecisions = 1;
            break;
        case Query::ResetUserPreviousDecisions:
            request.resetUserPreviousDecisions = 1;
            break;
        case Query::SystemConfig:
            request.systemConfig = 1;
            request.configText = configText.c_str();
            break;
    }
    if (query == Query::SystemConfig) {
        LOG_INFO("RegisterDeployEx: query " << queryName(query) << " " << tstrings::toUtf8(configText));
    } else {
        LOG_INFO("RegisterDeployEx: query " << queryName(query));
    }
    LOG_INFO("Calling RegisterDeployEx...");
    // A zero return means the call itself failed. The slot is then not read, and -1 is returned,
    // the same value the library may report for an error of its own.
    if (!registerDeployEx_(&request, &reply)) {
        LOG_ERROR("RegisterDeployEx call failed");
        return -1;
    }
    const std::int32_t result = slot.result;
    LOG_INFO("RegisterDeployEx call returned query_res = "
             << result << " ( 1 - yes/ok, 0 - no/(not found), -1 - error during execution)");
    return result;
}

void DeployLibLoader::LogResult(const char* operation, bool result) {
    LOG_INFO("DeployLibLoader::" << operation << (result ? "() succeed" : "() return false"));
}

// Compares with 0 rather than "not 1", so that a failed query (-1) does not count as disabled.
bool DeployLibLoader::isQuillPluginDisabled() {
    const bool disabled = QueryDeploy(Query::UserWebQuillStatus, 0, std::wstring()) == 0;
    LogResult("isQuillPluginDisabled", disabled);
    return disabled;
}

// Here 1 alone counts as yes: both "none found" and a failed query give false.
bool DeployLibLoader::isPreviousSecurityDecisionsExist() {
    const bool exist = QueryDeploy(Query::UserPreviousDecisionsExist, 30, std::wstring()) == 1;
    LogResult("isPreviousSecurityDecisionsExist", exist);
    return exist;
}

bool DeployLibLoader::doClearUserPreviousDecisions() {
    const bool done = QueryDeploy(Query::ClearUserPreviousDecisions, 30, std::wstring()) == 1;
    LogResult("doClearUserPreviousDecisions", done);
    return done;
}

bool DeployLibLoader::doResetUserPreviousDecisions() {
    const bool done = QueryDeploy(Query::ResetUserPreviousDecisions, 0, std::wstring()) == 1;
    LogResult("doResetUserPreviousDecisions", done);
    return done;
}

// The setting travels as one text, key and value separated by a space. The temporary wide string
// built from it lives until the call has returned.
bool DeployLibLoader::turnOffSecurityBaselineCheck() {
    const bool done = QueryDeploy(Query::SystemConfig, 0, L"deployment.expiration.check.enabled false") == 1;
    LogResult("turnOffSecurityBaselineCheck", done);
    return done;
}
