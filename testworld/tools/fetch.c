/* qtw_fetch [--head | --post BODY] [--header NAME] URL: one WinINet request made the way the installer makes
 * it, to show what a program inside the prefix sees of the site (TLS trust above all). Prints "status=<code>
 * bytes=<body length>" and, with --header, "header=<value>"; a WinINet failure prints "error=<code>".
 * Exit 0 when a response arrived, 1 on a WinINet failure, 2 on bad usage. */
#include <windows.h>
#include <wininet.h>
#include <wincrypt.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    const char* verb = "GET";
    const char* headerName = NULL;
    const char* url = NULL;
    const char* body = NULL;
    URL_COMPONENTSA parts;
    char host[256], path[2048], extra[1024], buffer[65536];
    HINTERNET internet, connection, request;
    DWORD flags, status = 0, size = sizeof(status), read = 0, total = 0, readError = 0;
    LONG length = -1;
    char reason[256];
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[32] = {0};
    int i;

    /* Whatever is not a recognised option is taken as the URL, and the last one wins. */
    for (i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--head"))
            verb = "HEAD";
        else if (!strcmp(argv[i], "--post") && i + 1 < argc)
            verb = "POST", body = argv[++i];
        else if (!strcmp(argv[i], "--header") && i + 1 < argc)
            headerName = argv[++i];
        else
            url = argv[i];
    }
    if (!url) {
        fprintf(stderr, "usage: qtw_fetch [--head | --post BODY] [--header NAME] URL\n");
        return 2;
    }
    ZeroMemory(&parts, sizeof(parts));
    parts.dwStructSize = sizeof(parts);
    /* Giving a buffer and its size for a part makes InternetCrackUrlA copy that part out with a
       terminating zero. Parts left null with length 0, such as user name and password, are
       skipped. */
    parts.lpszHostName = host;
    parts.dwHostNameLength = sizeof(host);
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = sizeof(path);
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = sizeof(extra);
    if (!InternetCrackUrlA(url, 0, 0, &parts)) {
        printf("error=%lu\n", GetLastError());
        return 1;
    }
    /* The query was split from the path and has to be joined again for the request: "/a" and
       "?b=1" become "/a?b=1". */
    strncat(path, extra, sizeof(path) - strlen(path) - 1);
    internet = InternetOpenA(body ? "qupdate" : "qtw_fetch", INTERNET_OPEN_TYPE_PRECONFIG, NULL, NULL, 0);
    /* A failed step leaves the later handles NULL, so the one check before sending covers them
       all. */
    connection = internet
                     ? InternetConnectA(internet, host, parts.nPort, NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0)
                     : NULL;
    flags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI;
    /* The port alone does not turn on TLS; without this flag an https address would be spoken to
       in plain HTTP. */
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;
    request = connection
                  ? HttpOpenRequestA(connection, verb, path[0] ? path : "/", NULL, NULL, NULL, flags, 0)
                  : NULL;
    if (!request || !HttpSendRequestA(request, NULL, 0, (void*)body, body ? (DWORD)strlen(body) : 0)) {
        printf("error=%lu\n", GetLastError());
        return 1;
    }
    HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, NULL);
    /* The size is both input and output, so it is set anew before each query. A length of -1 tells
       a response without Content-Length from one that declares 0. */
    size = sizeof(length);
    if (!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, NULL))
        length = -1;
    /* One byte is held back for the terminating zero, since a failed query sets size to 0 and
       leaves the text empty. */
    size = sizeof(reason) - 1;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_TEXT, reason, &size, NULL)) size = 0;
    reason[size] = 0;
    /* SHA-256 needs the AES provider type. CRYPT_VERIFYCONTEXT avoids the need for a stored key
       container. */
    CryptAcquireContextA(&provider, NULL, NULL, PROV_RSA_AES, CRYPT_VERIFYCONTEXT);
    CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);
    for (;;) {
        /* Success with 0 bytes marks the end of the body. A failure part way ends the loop but not
           the program: length=1000 with bytes=600 and a read-error shows a body cut short, still
           with exit 0. A HEAD response can show a length with bytes=0. */
        if (!InternetReadFile(request, buffer, sizeof(buffer), &read)) {
            readError = GetLastError();
            break;
        }
        if (read == 0) break;
        CryptHashData(hash, (const BYTE*)buffer, read, 0);
        total += read;
    }
    size = sizeof(digest);
    CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    printf("status=%lu bytes=%lu length=%ld read-error=%lu\n", status, total, length, readError);
    printf("reason=%s\nsha256=", reason);
    for (i = 0; i < 32; ++i) printf("%02x", digest[i]);
    printf("\n");
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    if (headerName) {
        DWORD length = sizeof(buffer);
        /* HTTP_QUERY_CUSTOM takes the header's name from the same buffer it writes the value to.
           The body is already hashed, so the buffer is free for this. */
        strncpy(buffer, headerName, sizeof(buffer) - 1);
        if (HttpQueryInfoA(request, HTTP_QUERY_CUSTOM, buffer, &length, NULL))
            printf("header=%.*s\n", (int)length, buffer);
        else
            printf("header-missing\n");
    }
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(internet);
    return 0;
}
