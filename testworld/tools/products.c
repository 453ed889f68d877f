/* qtw_products: lists the products the Windows Installer knows, one JSON object per line, with what the
 * installer's detection asks of each: name, version, install location, cached package and the package's
 * "FullVersion" property.
 * qtw_products --related UPGRADECODE: the product codes related to an upgrade code, one a line. */
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
#include <stdio.h>
#include <string.h>

static void info(const char* code, const char* name, char* out, DWORD capacity) {
    DWORD size = capacity;
    if (MsiGetProductInfoA(code, name, out, &size) != ERROR_SUCCESS) out[0] = 0;
}

/* JSON string body: the texts here are paths and names; escape what JSON requires. */
static void printJsonString(const char* text) {
    putchar('"');
    for (; *text; ++text) {
        unsigned char c = (unsigned char)*text;
        if (c == '"' || c == '\\')
            printf("\\%c", c);
        else if (c < 0x20)
            printf("\\u%04x", c);
        else
            putchar(c);
    }
    putchar('"');
}

static void packageProperty(const char* packagePath, const char* name, char* out, DWORD capacity) {
    MSIHANDLE database = 0, view = 0, record = 0;
    char query[256];
    DWORD size = capacity;
    out[0] = 0;
    if (!packagePath[0] || MsiOpenDatabaseA(packagePath, MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS)
        return;
    snprintf(query, sizeof(query), "SELECT `Value` FROM `Property` WHERE `Property`='%s'", name);
    if (MsiDatabaseOpenViewA(database, query, &view) == ERROR_SUCCESS &&
        MsiViewExecute(view, 0) == ERROR_SUCCESS && MsiViewFetch(view, &record) == ERROR_SUCCESS)
        MsiRecordGetStringA(record, 1, out, &size);
    if (record) MsiCloseHandle(record);
    if (view) MsiCloseHandle(view);
    MsiCloseHandle(database);
}

static int listRelated(const char* upgradeCode) {
    char code[39];
    DWORD index;
    for (index = 0; MsiEnumRelatedProductsA(upgradeCode, 0, index, code) == ERROR_SUCCESS; ++index)
        printf("%s\n", code);
    return 0;
}

int main(int argc, char** argv) {
    static const char* fields[] = {"ProductName", "VersionString", "InstallLocation", "LocalPackage",
                                   "Publisher"};
    char code[39], value[1024];
    DWORD index;
    size_t i;
    if (argc == 3 && !strcmp(argv[1], "--related")) return listRelated(argv[2]);
    for (index = 0; MsiEnumProductsA(index, code) == ERROR_SUCCESS; ++index) {
        printf("{\"ProductCode\": ");
        printJsonString(code);
        for (i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
            info(code, fields[i], value, sizeof(value));
            printf(", \"%s\": ", fields[i]);
            printJsonString(value);
        }
        info(code, "LocalPackage", value, sizeof(value));
        {
            char fullVersion[256];
            packageProperty(value, "FullVersion", fullVersion, sizeof(fullVersion));
            printf(", \"FullVersion\": ");
            printJsonString(fullVersion);
        }
        printf("}\n");
    }
    return 0;
}
