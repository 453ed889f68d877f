#pragma once

#include <filesystem>
#include <string>

// A private temporary folder for one test, removed with it.
class FixtureFolder {
  public:
    FixtureFolder();
    ~FixtureFolder();
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;

    // Writes `bytes` to `fileName` in the folder; returns its path in UTF-8.
    std::string write(const std::string& fileName, const std::string& bytes) const;
    std::string pathOf(const std::string& fileName) const;

  private:
    std::filesystem::path root_;
};

// What follows "(): " in a decorated message.
std::string messageOf(const std::exception& error);
