/* Stands in for the desktop shell: copies the shortcut it is given (the whole command-line tail) to
 * the file named by QUILL_SHELL_RECORD and ends with 7, an exit code the caller must not report. */
#include <windows.h>
#include <string.h>

int main(void) {
    const char* line = GetCommandLineA();
    /* Skip the quoted program path and one space. */
    if (*line == '"') {
        line = strchr(line + 1, '"');
        if (!line) return 92;
        ++line;
    }
    while (*line == ' ') ++line;
    char record[MAX_PATH] = "";
    if (GetEnvironmentVariableA("QUILL_SHELL_RECORD", record, MAX_PATH) == 0) return 93;
    if (!CopyFileA(line, record, FALSE)) return 94;
    return 7;
}
