/*
 * Decides whether a downloaded file may be used, from its Authenticode signature and its source
 * address, and deletes a file that fails. CheckFileIntegrity calls the policy's verifier or, by
 * default, verifyPublisher, which asks the trust provider first and then has checkSignerChain
 * examine the signer's certificate chain. Results are 0 for success, -4 for a subject that is not
 * trusted and -5 for other failures. The file stays held while it is verified and is released only
 * before deletion.
 */
#include "FileIntegrity.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>

#include "HeldFile.h"
#include "errors/SysError.h"
#include "address/AddressForLog.h"
#include "log/Logger.h"
#include "tstrings/tstrings.h"

namespace {

// An unsigned file, for example, gives TRUST_E_NOSIGNATURE and so -5.
int verdict(LONG result) {
    if (result == 0) return 0;
    if (static_cast<HRESULT>(result) == TRUST_E_SUBJECT_NOT_TRUSTED) return -4;
    return -5;
}

// Walks from the signer's certificate to a root the machine trusts and applies the Authenticode
// policy. The trust provider of some platforms (Wine among them) verifies only the signature's
// integrity, so a self-signed or foreign-rooted signer would otherwise pass.
LONG checkSignerChain(const HeldFile& file, const std::wstring& path) {
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file.handle();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // This keeps the provider's state alive after the call, so that the signer can be read from it
    // below.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    // INVALID_HANDLE_VALUE as the window tells the provider that no user is present.
    const HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
    LONG result = WinVerifyTrust(noWindow, &action, &data);
    // Both start as failures, so a step that is skipped or fails (no signer, no chain, no policy
    // result) counts as not trusted.
    DWORD chainStatus = 0xFFFFFFFF;
    DWORD policyStatus = 0xFFFFFFFF;
    if (result == 0) {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        CRYPT_PROVIDER_SGNR* signer =
            provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
        if (signer && signer->csCertChain > 0 && signer->pasCertChain[0].pCert) {
            // Element 0 is the signer's own certificate. Its store is passed on as well, so that
            // intermediate certificates delivered with the signature can be used to build the
            // chain.
            PCCERT_CONTEXT leaf = signer->pasCertChain[0].pCert;
            CERT_CHAIN_PARA chainPara{};
            chainPara.cbSize = sizeof(chainPara);
            PCCERT_CHAIN_CONTEXT chain = nullptr;
            if (CertGetCertificateChain(nullptr, leaf, nullptr, leaf->hCertStore, &chainPara, 0, nullptr,
                                        &chain)) {
                chainStatus = chain->TrustStatus.dwErrorStatus;
                CERT_CHAIN_POLICY_PARA policyPara{};
                policyPara.cbSize = sizeof(policyPara);
                CERT_CHAIN_POLICY_STATUS policy{};
                policy.cbSize = sizeof(policy);
                // A true return only means that the policy could be checked; the outcome itself is
                // in dwError.
                if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &policyPara,
                                                     &policy)) {
                    policyStatus = policy.dwError;
                }
                CertFreeCertificateChain(chain);
            }
        }
        if (chainStatus != 0 || policyStatus != 0) {
            LOG_ERROR(
                "Signer of \"" << file.path() << "\" is not trusted: chain status "
                               << tstrings::format("0x%08lX", static_cast<unsigned long>(chainStatus))
                               << ", policy status "
                               << tstrings::format("0x%08lX", static_cast<unsigned long>(policyStatus)));
            // Replaces the provider's success; verdict turns this code into -5.
            result = static_cast<LONG>(CERT_E_UNTRUSTEDROOT);
        }
    }
    // The state must be released whatever the result was, and only after the last use of `signer`
    // and `leaf`, which point into it.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noWindow, &action, &data);
    return result;
}

}  // namespace

int verifyPublisher(const HeldFile& file, void* window) {
    const std::wstring path = tstrings::toUtf16(file.path());
    GUID action = WIN_SPUB_ACTION_PUBLISHED_SOFTWARE;
    GUID subjectType = WIN_TRUST_SUBJTYPE_PE_IMAGE;
    // The subject is given by path and by our open handle: where the provider reads through the
    // handle it sees exactly the held bytes; where it opens the path, the hold lets it read only.
    WIN_TRUST_SUBJECT_FILE subject{file.handle(), path.c_str()};
    WIN_TRUST_ACTDATA_CONTEXT_WITH_SUBJECT data{nullptr, &subjectType, &subject};
    LONG result = WinVerifyTrust(static_cast<HWND>(window), &action, &data);
    // The chain is examined only after the provider has accepted the file, and both must succeed
    // for a 0.
    if (result == 0) result = checkSignerChain(file, path);
    return verdict(result);
}

int CheckFileIntegrity(HeldFile& file, const std::optional<std::string>& sourceUrl,
                       const IntegrityPolicy& policy) {
    // Hand-written: a failure also lets the file go and deletes it before answering -5.
    try {
        // The log gets the address without credentials, while the domain check below receives it
        // unchanged.
        const std::string shownUrl =
            sourceUrl ? address::withoutCredentials(*sourceUrl) : std::string("(null)");
        LOG_INFO(tstrings::format("Verify integrity of \"%s\" file from \"%s\"...", file.path().c_str(),
                                  shownUrl.c_str()));
        // No address at all is acceptable. A given address needs the policy's domain check, so
        // without such a function it is not acceptable.
        const bool acceptableSource =
            !sourceUrl || (policy.isAllowedDomain && policy.isAllowedDomain(*sourceUrl));
        const auto verify = policy.verify ? policy.verify : verifyPublisher;
        // A file that is no longer held is not verified at all and counts as -5, since its bytes
        // could change meanwhile.
        int result = file.isHeld() ? verify(file, INVALID_HANDLE_VALUE) : -5;
        if (acceptableSource && result == 0) return 0;
        // The null window lets the provider ask the user, and this second result replaces the
        // first.
        if (policy.allowUserInterface && file.isHeld()) result = verify(file, nullptr);
        if (result != 0) {
            // Released first so that our own hold does not stand in the way of the deletion.
            file.release();
            // A file that is already gone counts as deleted and is not logged.
            if (!DeleteFileA(file.path().c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
                LOG_ERROR("DeleteFile(" << file.path() << ") failed with "
                                        << describeSystemError(GetLastError()));
            }
            LOG_ERROR(tstrings::format("Integrity verification failed for \"%s\"", file.path().c_str()));
        }
        return result;
    } catch (const std::exception& error) {
        logCaughtException(error, MRX_HERE);
    } catch (...) {
        logUnknownException(MRX_HERE);
    }
    // Reached only after an exception: the file was not fully judged, so it is treated as failed.
    file.release();
    DeleteFileA(file.path().c_str());
    return -5;
}
