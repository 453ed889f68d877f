/*
 * Provides the temporary folder into which the zip tests write their archives, and a helper that
 * shortens decorated error messages.
 */
#include "ZipFixtures.h"

#include <fstream>
#include <random>
#include <stdexcept>

FixtureFolder::FixtureFolder() {
    std::random_device random;
    // Two random numbers keep test processes that run at the same time apart.
    root_ = std::filesystem::temp_directory_path() /
            ("quill-unzip-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(root_);
}

FixtureFolder::~FixtureFolder() {
    // The overload with an error code does not throw on file system errors; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string FixtureFolder::pathOf(const std::string& fileName) const { return (root_ / fileName).u8string(); }

std::string FixtureFolder::write(const std::string& fileName, const std::string& bytes) const {
    std::ofstream out(root_ / fileName, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a failed write is visible in the check below.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write fixture " + fileName);
    }
    return pathOf(fileName);
}

std::string messageOf(const std::exception& error) {
    const std::string text = error.what();
    const std::size_t at = text.find("(): ");
    return at == std::string::npos ? text : text.substr(at + 4);
}
