// log_writer_fixture <log path> <tag> <count>: writes <count> records "<tag> record <i> ..." to the log.
#include <cstdlib>
#include <string>

#include "log/Logger.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const Logger logger(argv[1]);
    const int count = std::atoi(argv[3]);
    // A long message makes a torn record easy to see.
    const std::string padding(200, 'x');
    for (int i = 0; i < count; ++i) {
        logger.writeRecord(std::string(argv[2]) + " record " + std::to_string(i) + " " + padding,
                           LogLevel::Info, "LogWriterFixture", i, "main");
    }
    return 0;
}
