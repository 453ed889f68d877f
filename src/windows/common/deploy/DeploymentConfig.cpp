#include "DeploymentConfig.h"

#include <windows.h>

#include <exception>

#include "DeployLibLoader.h"
#include "files/FileUtils.h"
#include "errors/SysError.h"
#include "errors/UniqueHandle.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

void DisableSSV(const std::string& quillHome) {
    runLogged(MRX_SITE, [&] {
        const std::string path = FileUtils::join(FileUtils::join(quillHome, "lib"), "deployment.properties");
        const std::wstring widePath = tstrings::toUtf16(path);
        OwnedHandle file(CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                LOG_INFO("Deployment configuration file already exists: " << path);
                return;
            }
            throw makeMrxError(SysError("CreateFile(" + path + ")", error), MRX_HERE);
        }
        static const char kLine[] = "deployment.baseline.url=\r\n";
        DWORD written = 0;
        if (!WriteFile(file.get(), kLine, sizeof(kLine) - 1, &written, nullptr) ||
            written != sizeof(kLine) - 1)
            throw makeMrxError(SysError("WriteFile(" + path + ")", GetLastError()), MRX_HERE);
        LOG_INFO("Deployment configuration file created at: " << path);
    });
}

void TurnOffSecurityBaselineCheck(const std::string& quillHome) {
    try {
        DeployLibLoader loader(quillHome);
        // The result is dropped because the loader has already logged it.
        loader.turnOffSecurityBaselineCheck();
    } catch (const DeployLibLoader::DeployLibLoaderError& error) {
        LOG_ERROR("DeployLibLoaderError " << error.what());
    }
}
