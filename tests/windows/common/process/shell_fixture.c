/* Stands in for the desktop shell: copies the shortcut it is given (the whole command-line tail) to
 * the file named by QUILL_SHELL_RECORD, then tries to rename the shortcut's folder and the folder
 * above it, as someone swapping them for links would. Ends with 7, or 95 when a rename worked. */
#include <windows.h>
#include <string.h>

static int renames(const char* path) {
    char moved[MAX_PATH + 8];
    lstrcpynA(moved, path, MAX_PATH);
    lstrcatA(moved, "-moved");
    if (!MoveFileA(path, moved)) return 0;
    MoveFileA(moved, path);
    return 1;
}

int main(void) {
    const char* line = GetCommandLineA();
    /* Skip the quoted program path and the spaces after it. */
    if (*line == '"') {
        line = strchr(line + 1, '"');
        if (!line) return 92;
        ++line;
    }
    while (*line == ' ') ++line;
    char record[MAX_PATH] = "";
    if (GetEnvironmentVariableA("QUILL_SHELL_RECORD", record, MAX_PATH) == 0) return 93;
    if (!CopyFileA(line, record, FALSE)) return 94;

    char folder[MAX_PATH];
    lstrcpynA(folder, line, MAX_PATH);
    for (int level = 0; level < 2; ++level) {
        char* separator = strrchr(folder, '\\');
        if (!separator) return 96;
        *separator = '\0';
        if (renames(folder)) return 95;
    }
    return 7;
}
