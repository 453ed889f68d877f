/* qtw_trustcheck FILE: tells whether FILE carries a publisher signature the machine trusts, the way the
 * installer decides it: WinVerifyTrust with the published-software action (integrity; this Wine does not
 * check the chain there), then the signer's chain must end at a trusted root and pass the Authenticode
 * policy. Prints one line of findings; exit 0 trusted, 1 signature refused, 2 chain or policy refused,
 * 3 usage or internal failure. */
#include <windows.h>
#include <softpub.h>
#include <wintrust.h>
#include <wincrypt.h>
#include <stdio.h>

/* Uses the older form of WinVerifyTrust, in which the subject is described by its own structure
   instead of WINTRUST_DATA. The file is named by path, with no open handle passed. 0 means
   accepted. */
static LONG legacyVerify(const wchar_t* path) {
    GUID action = WIN_SPUB_ACTION_PUBLISHED_SOFTWARE;
    GUID subjectType = WIN_TRUST_SUBJTYPE_PE_IMAGE;
    WIN_TRUST_SUBJECT_FILE file = {INVALID_HANDLE_VALUE, path};
    WIN_TRUST_ACTDATA_CONTEXT_WITH_SUBJECT data = {NULL, &subjectType, &file};
    /* INVALID_HANDLE_VALUE in place of a window tells WinVerifyTrust that no user is there to
       answer a dialog. */
    return WinVerifyTrust((HWND)INVALID_HANDLE_VALUE, &action, &data);
}

int wmain(int argc, wchar_t** argv) {
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO fileInfo;
    WINTRUST_DATA data;
    LONG legacy, verify;
    /* Only 0 counts as a pass, so a check that is never reached stays a refusal. */
    DWORD chainStatus = 0xFFFFFFFF, policyStatus = 0xFFFFFFFF;
    char subject[256] = "", issuer[256] = "";
    int exitCode;

    if (argc != 2) {
        fprintf(stderr, "usage: qtw_trustcheck FILE\n");
        return 3;
    }
    legacy = legacyVerify(argv[1]);

    ZeroMemory(&fileInfo, sizeof(fileInfo));
    ZeroMemory(&data, sizeof(data));
    fileInfo.cbStruct = sizeof(fileInfo);
    data.cbStruct = sizeof(data);

    fileInfo.pcwszFilePath = argv[1];
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    /* VERIFY keeps the provider's state open after the call, and the signer is read from it below.
       The CLOSE call at the end releases it. */
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    verify = WinVerifyTrust((HWND)INVALID_HANDLE_VALUE, &action, &data);
    if (verify == 0) {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        /* Index 0 is the first signer; FALSE asks for the signer itself, not a countersigner. */
        CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : NULL;
        if (signer && signer->csCertChain > 0) {
            /* The first element is the signer's own certificate. It belongs to the provider's
               state, so it is not freed here and must not be used after the CLOSE call. */
            PCCERT_CONTEXT leaf = signer->pasCertChain[0].pCert;
            PCCERT_CHAIN_CONTEXT chain = NULL;
            CERT_CHAIN_PARA chainPara;
            ZeroMemory(&chainPara, sizeof(chainPara));
            chainPara.cbSize = sizeof(chainPara);
            CertGetNameStringA(leaf, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, NULL, subject, sizeof(subject));
            CertGetNameStringA(leaf, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG, NULL, issuer,
                               sizeof(issuer));
            /* NULL as the time judges the chain as of now. The certificate's own store is passed
               along so that intermediate certificates held there can be found. */
            if (CertGetCertificateChain(NULL, leaf, NULL, leaf->hCertStore, &chainPara, 0, NULL, &chain)) {
                CERT_CHAIN_POLICY_PARA policyPara;
                CERT_CHAIN_POLICY_STATUS policy;
                ZeroMemory(&policyPara, sizeof(policyPara));
                ZeroMemory(&policy, sizeof(policy));
                policyPara.cbSize = sizeof(policyPara);
                policy.cbSize = sizeof(policy);
                /* 0 means no error in the chain; a root the machine does not trust sets 0x20, for
                   example. */
                chainStatus = chain->TrustStatus.dwErrorStatus;
                /* The return value tells only whether the policy could be checked. The verdict is
                   in dwError. */
                if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &policyPara,
                                                     &policy))
                    policyStatus = policy.dwError;
                CertFreeCertificateChain(chain);
            }
        }
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust((HWND)INVALID_HANDLE_VALUE, &action, &data);

    /* A refused signature takes precedence: if verify fails, chain and policy are still
       0xFFFFFFFF, yet the exit code is 1. With both signature checks at 0 and chain at 0x20 it is
       2. */
    if (legacy != 0 || verify != 0)
        exitCode = 1;
    else if (chainStatus != 0 || policyStatus != 0)
        exitCode = 2;
    else
        exitCode = 0;
    printf("legacy=0x%08lx verify=0x%08lx chain=0x%08lx policy=0x%08lx subject=%s issuer=%s result=%s\n",
           (unsigned long)legacy, (unsigned long)verify, (unsigned long)chainStatus,
           (unsigned long)policyStatus, subject, issuer,
           exitCode == 0   ? "trusted"
           : exitCode == 1 ? "bad-signature"
                           : "untrusted-chain");
    return exitCode;
}
