// The platform's part of the run's first TLS connection alone, and what warming each of its pieces on a
// thread at start takes off it. A request here is what the installer's connection does (InternetOpenA with
// the system's proxy settings, InternetConnectA, HttpOpenRequestA with its flags, HttpSendRequestA, the
// status read), wininet delay-loaded from the system folder as in the installer; crypt32 and secur32 are
// loaded by the main thread for the warm-ups that call them (as the installer's entry loads crypt32) and
// their functions looked up, so that a run without warm-ups loads neither before its first request.
//
//   bench_tls [--warm LIST] [--gap MS] [--join] URL
//
// LIST names the warm-ups, run in that order on one thread started first thing (default: none):
//   root   opening the trusted root store
//   cred   acquiring and freeing outbound credentials of the unified TLS provider (loads the TLS library)
//   chain  building and checking, with the SSL policy, the chain of a self-signed certificate built in
//          here (the chain engine; nothing fetched: cache-only retrieval)
//   rootchain  the same on the first certificate of the root store
//   inet   WinINet's InternetOpenA and its proxy-settings read, the handle closed again
// The DLLs the warm-ups call into are loaded on the main thread before the thread starts. None of them
// sends anything. --gap MS sleeps before the first request (the installer's own start-up, which the
// warm-up runs beside); --join waits for the warm-up thread first (what the warm-ups take off when done).
//
// Requests to URL: 1 HEAD (the run's first, new TLS connection), 2 GET with the body read (on the kept-
// alive connection), 3 GET left unread (keeping that connection busy), 4 HEAD (a new TLS connection in a warm
// process: the floor of a handshake here). Prints one line of name=seconds: the first request's steps (open,
// connect, openreq, send, status), first, second, fresh (request 4), each warm-up's length and the
// thread's end, all from the program's start. Exit 0, 1 on a failed request (stderr), 2 for arguments.
#define SECURITY_WIN32
#include <windows.h>
#include <security.h>
#include <schannel.h>
#include <wincrypt.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sysinfo/SystemLibraries.h"

namespace {

LARGE_INTEGER frequency, origin;

template <typename Function>
Function lookUp(const wchar_t* module, const char* name) {
    HMODULE loaded = GetModuleHandleW(module);
    return loaded ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(loaded, name)))
                  : nullptr;
}

// crypt32's functions of the warm-ups, looked up once the main thread has loaded it.
struct Crypt32 {
    decltype(&CertOpenSystemStoreW) openSystemStore =
        lookUp<decltype(&CertOpenSystemStoreW)>(L"crypt32.dll", "CertOpenSystemStoreW");
    decltype(&CertCloseStore) closeStore =
        lookUp<decltype(&CertCloseStore)>(L"crypt32.dll", "CertCloseStore");
    decltype(&CertEnumCertificatesInStore) enumCertificates =
        lookUp<decltype(&CertEnumCertificatesInStore)>(L"crypt32.dll", "CertEnumCertificatesInStore");
    decltype(&CryptStringToBinaryA) stringToBinary =
        lookUp<decltype(&CryptStringToBinaryA)>(L"crypt32.dll", "CryptStringToBinaryA");
    decltype(&CertCreateCertificateContext) createCertificate =
        lookUp<decltype(&CertCreateCertificateContext)>(L"crypt32.dll", "CertCreateCertificateContext");
    decltype(&CertFreeCertificateContext) freeCertificate =
        lookUp<decltype(&CertFreeCertificateContext)>(L"crypt32.dll", "CertFreeCertificateContext");
    decltype(&CertGetCertificateChain) getChain =
        lookUp<decltype(&CertGetCertificateChain)>(L"crypt32.dll", "CertGetCertificateChain");
    decltype(&CertVerifyCertificateChainPolicy) verifyPolicy =
        lookUp<decltype(&CertVerifyCertificateChainPolicy)>(L"crypt32.dll",
                                                            "CertVerifyCertificateChainPolicy");
    decltype(&CertFreeCertificateChain) freeChain =
        lookUp<decltype(&CertFreeCertificateChain)>(L"crypt32.dll", "CertFreeCertificateChain");
    bool complete() const {
        return openSystemStore && closeStore && enumCertificates && stringToBinary && createCertificate &&
               freeCertificate && getChain && verifyPolicy && freeChain;
    }
};

const Crypt32& crypt32() {
    static const Crypt32 functions;
    return functions;
}

double since() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart - origin.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A self-signed RSA-2048 certificate made for this bench: the chain engine's warm-up checks it (it is not
// trusted; only the engine's building is wanted).
const char kCertificate[] =
    "MIIDBzCCAe+gAwIBAgIUcEVT3wvtuNAx65XwDPfJQrTSa6AwDQYJKoZIhvcNAQELBQAwEjEQMA4G"
    "A1UEAwwHd2FybS11cDAgFw0yNzAxMDMxMDM5NTJaGA8yMTI2MTIxMDEwMzk1MlowEjEQMA4GA1UE"
    "AwwHd2FybS11cDCCASIwDQYJKoZIhvcNAQEBBQADggEPADCCAQoCggEBAMFbd/ewEDq2RZni/s2c"
    "5tdRnX/Al55xrF+qcxxwZQ3GlDZ88g8EZHL5SjBUckvDn1lDddlOHyTTMFAXeMfKV02fVUvc9kuW"
    "Zhp5wE+K58/ig0br05NJbM6XPI99n6QO2eVmMsq1vyVtwE00379adQLLH1ZHLjEJpBuE/A2z1W9v"
    "JeuTvRk5ESSyTTeG6Yup5Q88eYj361CftvxQNCLp6Gr0Vxs0P6fX3asuU/y/oL7mkHOTzYn0F2Hc"
    "2nZ40XZ4o/c/fqLic9L/Jv5gczP7nAxCKEUICTdkw5oA5wpNDe2uaAK2YHThfAuPZAAQN+7mLSyl"
    "yS8zFCbTdwYgtqQ2ltUCAwEAAaNTMFEwHQYDVR0OBBYEFIT5NcPIwrhSfd2sFAcRRnxeZqtaMB8G"
    "A1UdIwQYMBaAFIT5NcPIwrhSfd2sFAcRRnxeZqtaMA8GA1UdEwEB/wQFMAMBAf8wDQYJKoZIhvcN"
    "AQELBQADggEBAHRlPYDXIrs4Ctt+g8suITYCqoXc5lb+gVYqTsaB2jxtijyNFRAcGQBuF7+aK8BB"
    "dq1xrgiO0HGXCtX7ul+fdKN24k6q7OAeWZM+CoR4AXRIUlT3R7/WojLhY5w/gf/dFB2sDbwAPr3R"
    "Ae9qRrSzff3SEgJjfXiIt0TgVESFbVLdy5hXq6K8BPYuaGsx98NkQxX3Gt2G6ntTxldBvMjFzbuo"
    "TEdstmczE2g1lAj3qFQ6dUH3meUPo1KClrcGBRbnOFbb572hYuTk3NrP04hf9/IiYYYp9wPhsKDj"
    "hiIZrYRPvos3J205K/8ALDJl2mt3uJ4M4fD0onanyzpRLTNeu6k=";

void warmRoot() {
    if (HCERTSTORE store = crypt32().openSystemStore(0, L"ROOT")) crypt32().closeStore(store, 0);
}

void warmCredentials() {
    SCHANNEL_CRED settings = {};
    settings.dwVersion = SCHANNEL_CRED_VERSION;
    settings.dwFlags = SCH_CRED_NO_DEFAULT_CREDS | SCH_CRED_MANUAL_CRED_VALIDATION;
    CredHandle credentials;
    TimeStamp expiry;
    const auto acquire =
        lookUp<decltype(&AcquireCredentialsHandleW)>(L"secur32.dll", "AcquireCredentialsHandleW");
    const auto release = lookUp<decltype(&FreeCredentialsHandle)>(L"secur32.dll", "FreeCredentialsHandle");
    if (acquire && release &&
        acquire(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr, &settings,
                nullptr, nullptr, &credentials, &expiry) == SEC_E_OK)
        release(&credentials);
}

void checkChain(PCCERT_CONTEXT certificate) {
    CERT_CHAIN_PARA parameters = {};
    parameters.cbSize = sizeof parameters;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (crypt32().getChain(nullptr, certificate, nullptr, nullptr, &parameters,
                           CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, &chain)) {
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl = {};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.pwszServerName = const_cast<wchar_t*>(L"warm-up");
        CERT_CHAIN_POLICY_PARA policy = {};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status = {};
        status.cbSize = sizeof status;
        crypt32().verifyPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status);
        crypt32().freeChain(chain);
    }
}

void warmChain() {
    DWORD size = 0;
    if (!crypt32().stringToBinary(kCertificate, 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr))
        return;
    std::vector<BYTE> der(size);
    if (!crypt32().stringToBinary(kCertificate, 0, CRYPT_STRING_BASE64, der.data(), &size, nullptr, nullptr))
        return;
    if (PCCERT_CONTEXT certificate = crypt32().createCertificate(X509_ASN_ENCODING, der.data(), size)) {
        checkChain(certificate);
        crypt32().freeCertificate(certificate);
    }
}

// The same engine warmed on the first certificate of the root store instead of a built-in one.
void warmChainOfRoot() {
    if (HCERTSTORE store = crypt32().openSystemStore(0, L"ROOT")) {
        if (PCCERT_CONTEXT certificate = crypt32().enumCertificates(store, nullptr)) {
            checkChain(certificate);
            crypt32().freeCertificate(certificate);
        }
        crypt32().closeStore(store, 0);
    }
}

void warmInternet() {
    if (HINTERNET internet = InternetOpenA("bench_tls", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0))
        InternetCloseHandle(internet);
}

struct WarmUp {
    const char* name;
    void (*run)();
    const wchar_t* library;
    double length = -1;
};

std::vector<WarmUp> chosen;
double warmEnd = -1;

DWORD WINAPI warmAll(void*) {
    for (WarmUp& warm : chosen) {
        const double start = since();
        warm.run();
        warm.length = since() - start;
    }
    warmEnd = since();
    return 0;
}

struct Url {
    std::string host, path;
    INTERNET_PORT port = 0;
};

struct Steps {
    double open = 0, connect = 0, openRequest = 0, send = 0, status = 0, total = 0;
};

struct Handles {
    HINTERNET internet = nullptr, session = nullptr, request = nullptr;
    ~Handles() {
        if (request) InternetCloseHandle(request);
        if (session) InternetCloseHandle(session);
        if (internet) InternetCloseHandle(internet);
    }
};

// One request as the installer's connection makes it; false (and a line on stderr) when it fails. With
// `held` the request's handles stay open in it, the body unread, and its connection busy.
bool request(const Url& url, const char* verb, bool readBody, Steps& steps, Handles* held = nullptr) {
    const double start = since();
    HINTERNET internet = InternetOpenA("bench_tls", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    steps.open = since() - start;
    HINTERNET session =
        internet ? InternetConnectA(internet, url.host.c_str(), url.port, "", "", INTERNET_SERVICE_HTTP, 0, 0)
                 : nullptr;
    steps.connect = since() - start - steps.open;
    const char* accepted[] = {"*/*", nullptr};
    HINTERNET handle = session
                           ? HttpOpenRequestA(session, verb, url.path.c_str(), nullptr, nullptr, accepted,
                                              INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                                                  INTERNET_FLAG_NO_UI | INTERNET_FLAG_SECURE,
                                              0)
                           : nullptr;
    steps.openRequest = since() - start - steps.open - steps.connect;
    const BOOL sent = handle && HttpSendRequestA(handle, nullptr, 0, nullptr, 0);
    steps.send = since() - start - steps.open - steps.connect - steps.openRequest;
    DWORD status = 0, length = sizeof status;
    const BOOL known = sent && HttpQueryInfoA(handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                              &status, &length, nullptr);
    steps.status = since() - start - steps.open - steps.connect - steps.openRequest - steps.send;
    bool ok = known && status == 200;
    if (ok && readBody) {
        char buffer[4096];
        DWORD read = 0;
        while (InternetReadFile(handle, buffer, sizeof buffer, &read) && read > 0) {
        }
    }
    if (!ok) std::fprintf(stderr, "%s failed: status %lu, error %lu\n", verb, status, GetLastError());
    if (held) {
        held->internet = internet;
        held->session = session;
        held->request = handle;
        steps.total = since() - start;
        return ok;
    }
    if (handle) InternetCloseHandle(handle);
    if (session) InternetCloseHandle(session);
    if (internet) InternetCloseHandle(internet);
    steps.total = since() - start;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&origin);
    systemlibraries::restrictSearchToSystemFolder();
    const WarmUp known[] = {{"root", warmRoot, L"crypt32.dll"},
                            {"cred", warmCredentials, L"secur32.dll"},
                            {"chain", warmChain, L"crypt32.dll"},
                            {"rootchain", warmChainOfRoot, L"crypt32.dll"},
                            {"inet", warmInternet, L"wininet.dll"}};
    int gap = 0;
    bool join = false;
    std::string address;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--warm" && i + 1 < argc) {
            std::string list = argv[++i];
            for (size_t at = 0; at <= list.size();) {
                const size_t end = list.find(',', at) == std::string::npos ? list.size() : list.find(',', at);
                const std::string name = list.substr(at, end - at);
                bool found = name == "none";
                for (const WarmUp& warm : known)
                    if (name == warm.name) {
                        chosen.push_back(warm);
                        found = true;
                    }
                if (!found) return 2;
                at = end + 1;
            }
        } else if (word == "--gap" && i + 1 < argc) {
            gap = std::atoi(argv[++i]);
        } else if (word == "--join") {
            join = true;
        } else if (address.empty()) {
            address = word;
        } else {
            return 2;
        }
    }
    if (address.empty()) {
        std::fprintf(stderr, "usage: bench_tls [--warm root,cred,chain,inet|none] [--gap MS] [--join] URL\n");
        return 2;
    }
    HANDLE thread = nullptr;
    if (!chosen.empty()) {
        for (const WarmUp& warm : chosen)
            if (!systemlibraries::loadFromSystemFolder(warm.library)) return 1;
        if (!crypt32().complete() && GetModuleHandleW(L"crypt32.dll")) return 1;
        thread = CreateThread(nullptr, 0, warmAll, nullptr, 0, nullptr);
        if (!thread) return 1;
    }
    if (gap > 0) Sleep(static_cast<DWORD>(gap));
    if (join && thread) WaitForSingleObject(thread, INFINITE);

    char host[256] = {}, path[2048] = {};
    URL_COMPONENTSA parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof host;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof path;
    // Cracking needs wininet loaded, which the installer's connection pays for too: it is inside "first".
    const double firstStart = since();
    if (!InternetCrackUrlA(address.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS) return 2;
    const double crack = since() - firstStart;
    const Url url{host, path, parts.nPort};
    Steps first, second, busy, fresh;
    if (!request(url, "HEAD", false, first)) return 1;
    if (!request(url, "GET", true, second)) return 1;
    {
        // The kept-alive connection stays busy with an unread body, so the fourth request opens its own.
        Handles held;
        if (!request(url, "GET", false, busy, &held)) return 1;
        if (!request(url, "HEAD", false, fresh)) return 1;
    }
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    std::printf(
        "first_at=%.6f crack=%.6f open=%.6f connect=%.6f openreq=%.6f send=%.6f status=%.6f first=%.6f "
        "second=%.6f fresh=%.6f",
        firstStart, crack, first.open, first.connect, first.openRequest, first.send, first.status,
        crack + first.total, second.total, fresh.total);
    for (const WarmUp& warm : chosen) std::printf(" warm_%s=%.6f", warm.name, warm.length);
    if (!chosen.empty()) std::printf(" warm_end=%.6f", warmEnd);
    std::printf("\n");
    return 0;
}
