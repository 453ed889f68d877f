#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fixtureDirectory() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path);
    return text.substr(0, text.find_last_of('\\') + 1);
}

HANDLE startWriter(const std::string& log, const std::string& tag, int count) {
    std::string commandLine = "\"" + fixtureDirectory() + LOG_WRITER_FIXTURE "\" \"" + log + "\" " + tag +
                              " " + std::to_string(count);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

TEST(LogAcrossProcesses, RecordsOfTwoWritersStayWhole) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string log = std::string(temp) + "two-writers.log";
    DeleteFileA(log.c_str());
    constexpr int kCount = 300;
    HANDLE first = startWriter(log, "alpha", kCount);
    HANDLE second = startWriter(log, "beta", kCount);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    HANDLE both[] = {first, second};
    ASSERT_EQ(WaitForMultipleObjects(2, both, TRUE, 60000), WAIT_OBJECT_0);
    CloseHandle(first);
    CloseHandle(second);

    std::ifstream in(log, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    const std::regex record(
        "\\[\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}, log_writer_fixture\\.exe \\(PID: \\d+, TID: "
        "\\d+\\), "
        "LogWriterFixture:\\d+ \\(main\\)\\]\r\n\tINFO: (alpha|beta) record \\d+ x{200}\r\n");
    int alpha = 0, beta = 0;
    std::size_t matchedLength = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), record), end; it != end; ++it) {
        ((*it)[1] == "alpha" ? alpha : beta)++;
        matchedLength += it->length();
    }
    // Records may be dropped after ten attempts, but never torn: everything in the file is whole records.
    EXPECT_EQ(matchedLength, text.size());
    EXPECT_GT(alpha, 0);
    EXPECT_GT(beta, 0);
    EXPECT_LE(alpha, kCount);
    EXPECT_LE(beta, kCount);
    DeleteFileA(log.c_str());
}

}  // namespace
