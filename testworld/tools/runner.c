/* qtw_run [--mailbox FILE] [--exit-code FILE] -- COMMAND LINE
 * Runs a program under Wine and hands its full 32-bit exit code back (a Linux exit status keeps 8 bits):
 * printed as "exit-code=<signed decimal>" and written to --exit-code FILE. With --mailbox it also owns the
 * progress mailbox for the run, as the installer's progress reader does, and writes every change of its
 * 8 bytes as "operation state" lines to FILE. Its own exit code is the child's low byte, or 255 when the
 * child could not start. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static const char* skipArgument(const char* p) {
    BOOL quoted = FALSE;
    while (*p == ' ' || *p == '\t') ++p;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
        if (*p == '"') quoted = !quoted;
        ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

int main(int argc, char** argv) {
    const char* mailboxFile = NULL;
    const char* exitCodeFile = NULL;
    const char* command = GetCommandLineA();
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    HANDLE mapping = NULL;
    volatile LONGLONG* box = NULL;
    LONGLONG last = 0;
    FILE* trace = NULL;
    DWORD code = 0;
    char* line;
    int i;

    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    command = skipArgument(command);
    for (i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--mailbox") && i + 1 < argc) {
            mailboxFile = argv[++i];
            command = skipArgument(skipArgument(command));
        } else if (!strcmp(argv[i], "--exit-code") && i + 1 < argc) {
            exitCodeFile = argv[++i];
            command = skipArgument(skipArgument(command));
        } else if (!strcmp(argv[i], "--")) {
            command = skipArgument(command);
            break;
        } else {
            break;
        }
    }
    if (!*command) {
        fprintf(stderr, "usage: qtw_run [--mailbox FILE] [--exit-code FILE] -- COMMAND LINE\n");
        return 255;
    }
    if (mailboxFile) {
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 8,
                                     "MrxOperationSequenceSharedMemory");
        box = mapping ? (volatile LONGLONG*)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 8) : NULL;
        trace = fopen(mailboxFile, "w");
        if (!box || !trace) {
            fprintf(stderr, "qtw_run: cannot set up the mailbox\n");
            return 255;
        }
    }
    line = _strdup(command);
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "qtw_run: cannot start [%s]: error %lu\n", command, GetLastError());
        return 255;
    }
    for (;;) {
        DWORD wait = WaitForSingleObject(process.hProcess, box ? 2 : INFINITE);
        if (box) {
            LONGLONG now = *box;
            if (now != last) {
                fprintf(trace, "%ld %ld\n", (long)(LONG)(now & 0xFFFFFFFF), (long)(LONG)(now >> 32));
                fflush(trace);
                last = now;
            }
        }
        if (wait != WAIT_TIMEOUT) break;
    }
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit-code=%ld\n", (long)(LONG)code);
    fflush(stdout);
    if (exitCodeFile) {
        FILE* out = fopen(exitCodeFile, "w");
        if (out) {
            fprintf(out, "%ld\n", (long)(LONG)code);
            fclose(out);
        }
    }
    if (trace) fclose(trace);
    return (int)(code & 0xFF);
}
