// Runs one browser operation per argument group and prints its result, for the browser scenarios:
//   default | launch <address> | installed <id> <32|64> | restart | chrome | firefox | ie |
//   firefoxdir | close <process id> | closeall <name>
// Several operations may follow each other on one command line; each prints "<operation>=<result>".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "browsers/BrowserRestart.h"
#include "browsers/Browsers.h"

// Walks the command line with one index that next() also moves, so an operation takes its own
// arguments and the loop goes on with the following operation. An unknown operation ends the run
// with 2 and skips the rest; an operation that reports failure is only printed and leaves the exit
// code at 0.
int main(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        const std::string operation = argv[index];
        // A missing argument becomes an empty string, so "launch" as the last word calls
        // launchDefault("").
        const auto next = [&]() -> std::string { return index + 1 < argc ? argv[++index] : std::string(); };
        if (operation == "default") {
            try {
                std::printf("default=%s\n", browsers::getDefaultBrowserPath().c_str());
            } catch (const std::exception& error) {
                std::printf("default-error=%s\n", error.what());
            }
        } else if (operation == "launch") {
            std::printf("launch=%d\n", browsers::launchDefault(next()) ? 1 : 0);
        } else if (operation == "installed") {
            // The two arguments are taken in separate statements, because the order in which a
            // call evaluates its arguments is not fixed and could swap them.
            const int id = std::atoi(next().c_str());
            // Any text other than "32", even a missing one, selects false.
            const bool view32 = next() == "32";
            std::printf("installed=%d\n", browsers::isInstalled(id, view32) ? 1 : 0);
        } else if (operation == "restart") {
            std::printf("restart=%d\n", BrowserRestart() ? 1 : 0);
        } else if (operation == "chrome") {
            std::printf("chrome=%d\n", LaunchChrome() ? 1 : 0);
        } else if (operation == "firefox") {
            LaunchFirefox();
            std::printf("firefox=done\n");
        } else if (operation == "ie") {
            LaunchIE();
            std::printf("ie=done\n");
        } else if (operation == "firefoxdir") {
            char folder[2048];
            const bool found = GetFirefoxInstallDir(folder);
            std::printf("firefoxdir=%d %s\n", found ? 1 : 0, folder);
        } else if (operation == "close") {
            std::printf("close=%d\n",
                        CloseProcess(static_cast<DWORD>(std::strtoul(next().c_str(), nullptr, 10))));
        } else if (operation == "closeall") {
            CloseProcessesByName(next().c_str());
            std::printf("closeall=done\n");
        } else {
            std::printf("unknown=%s\n", operation.c_str());
            return 2;
        }
        // Results reach a redirected output at once, even if a later operation blocks.
        std::fflush(stdout);
    }
    return 0;
}
