/* qtw_libcheck: calls the fixture libraries the way the installer does, to test them.
 *   qtw_libcheck deploy HOME QUERY [TEXT]   loads HOME\bin\msvcr100.dll, then HOME\bin\deploy.dll, and calls
 *                                           RegisterDeployEx with one query (period 30 for the
 *                                           previous-decision queries); prints "call=<0|1> result=<slot>"
 *   qtw_libcheck sponsor DLL PREFERENCE ADDRESS   GetSponsorOffer(PREFERENCE), then
 *                                           DeploySponsor(offer, ADDRESS); prints "offer=<n> deploy=<n>"
 * Exit 0 when everything could be loaded and called, 1 otherwise. */
#include <windows.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* This layout is shared with deploy.dll, so order and widths must not change. Six 32-bit fields
   come first, then the flags at offset 24, periodDays at 44 and the pointer at 48. */
typedef struct {
    int32_t size, fixed4, reserved[3], fixed2;
    int32_t flags[5];
    int32_t periodDays;
    const wchar_t* configText;
} DeployQuery;

typedef struct {
    int32_t reserved0, slotCount, reserved1;
    unsigned char* slots;
} DeployReply;

/* The calling conventions differ between the exports. On 32-bit x86 a wrong one would upset the
   stack. */
typedef int(__cdecl* RegisterDeployExFunction)(DeployQuery*, DeployReply*);
typedef int(__stdcall* GetSponsorOfferFunction)(const char*);
typedef int(__stdcall* DeploySponsorFunction)(int, const char*);

static int deploy(const char* home, const char* query, const char* text) {
    /* The position of a name is the index of its flag in the request, so "systemConfig" sets
       flags[4]. */
    static const char* names[] = {"userWebQuillStatus", "userPreviousDecisionsExist",
                                  "clearUserPreviousDecisions", "resetUserPreviousDecisions", "systemConfig"};
    char path[MAX_PATH];
    wchar_t wide[512];
    unsigned char slot[32];
    DeployQuery request;
    DeployReply reply;
    HMODULE runtime, library;
    RegisterDeployExFunction entry;
    int i, called;
    int32_t result;

    snprintf(path, sizeof(path), "%s\\bin\\msvcr100.dll", home);
    /* A module already loaded serves later imports of the same name, so the runtime from HOME has
       to be in place before deploy.dll is loaded. */
    runtime = LoadLibraryA(path);
    snprintf(path, sizeof(path), "%s\\bin\\deploy.dll", home);
    library = runtime ? LoadLibraryA(path) : NULL;
    entry = library ? (RegisterDeployExFunction)(void*)GetProcAddress(library, "RegisterDeployEx") : NULL;
    if (!entry) {
        printf("load-failed error=%lu\n", GetLastError());
        return 1;
    }
    /* Zeroing gives each field not set below a defined value; without TEXT, configText stays NULL. */
    ZeroMemory(&request, sizeof(request));
    ZeroMemory(&reply, sizeof(reply));
    ZeroMemory(slot, sizeof(slot));
    request.size = sizeof(request);
    request.fixed4 = 4;
    request.fixed2 = 2;
    /* A query that matches no name leaves all flags 0, and the call is still made. */
    for (i = 0; i < 5; ++i)
        if (!strcmp(query, names[i])) request.flags[i] = 1;
    if (request.flags[1] || request.flags[2]) request.periodDays = 30;
    if (text) {
        MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 512);
        /* The request holds only a pointer, so the converted text must live until the call
           returns. */
        request.configText = wide;
    }
    reply.slotCount = 1;
    reply.slots = slot;
    called = entry(&request, &reply);
    /* The answer is the last four bytes of the 32-byte slot (28 + 4 = 32). memcpy reads them
       without relying on the alignment of a byte array. If the library writes nothing there, the
       result is 0. */
    memcpy(&result, slot + 28, sizeof(result));
    printf("call=%d result=%d\n", called ? 1 : 0, (int)result);
    /* Released in the reverse order of loading, so the runtime outlasts the library loaded after
       it. */
    FreeLibrary(library);
    FreeLibrary(runtime);
    return 0;
}

static int sponsor(const char* path, const char* preference, const char* address) {
    HMODULE library = LoadLibraryA(path);
    GetSponsorOfferFunction offer =
        library ? (GetSponsorOfferFunction)(void*)GetProcAddress(library, "GetSponsorOffer") : NULL;
    DeploySponsorFunction deploySponsor =
        library ? (DeploySponsorFunction)(void*)GetProcAddress(library, "DeploySponsor") : NULL;
    int answer;
    /* Both exports must be present before either is called. */
    if (!offer || !deploySponsor) {
        printf("load-failed error=%lu\n", GetLastError());
        return 1;
    }
    answer = offer(preference);
    /* The offer is stored first because DeploySponsor takes it as input. Both calls finish before
       anything is printed. */
    printf("offer=%d deploy=%d\n", answer, deploySponsor(answer, address));
    FreeLibrary(library);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 4 && !strcmp(argv[1], "deploy")) return deploy(argv[2], argv[3], argc > 4 ? argv[4] : NULL);
    if (argc == 5 && !strcmp(argv[1], "sponsor")) return sponsor(argv[2], argv[3], argv[4]);
    fprintf(stderr, "usage: qtw_libcheck deploy HOME QUERY [TEXT] | sponsor DLL PREFERENCE ADDRESS\n");
    return 1;
}
