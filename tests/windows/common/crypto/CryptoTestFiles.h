#pragma once

#include <windows.h>

#include <fstream>
#include <map>
#include <string>

// Fixture paths handed in by the build, as Windows paths.
inline std::string windowsPath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}
inline std::string fixture(const std::string& name) {
    return windowsPath(std::string(QUILL_TEST_FIXTURES) + "/" + name);
}

// name -> SHA-256 text as sha256sum computed it when the fixtures were made.
inline std::map<std::string, std::string> fixtureDigests() {
    std::map<std::string, std::string> digests;
    std::ifstream in(fixture("fixtures.txt"));
    std::string name;
    std::string digest;
    while (in >> name >> digest) digests[name] = digest;
    return digests;
}

inline bool copyTo(const std::string& source, const std::string& target) {
    return CopyFileA(source.c_str(), target.c_str(), FALSE) != 0;
}
