/*
 * Gives registry tests a clean start and tools to set up and judge state without the code under
 * test. StateTest clears the key trees before each test; a test then plants values with putString
 * or putDword, runs its code and reads the outcome back through rawValue, textValue or keyExists,
 * which go straight to the registry. LogWatch covers the log in the same way and has to be
 * constructed before the call whose records it should see.
 */
#pragma once

// Runs in a prefix of its own (see CMakeLists.txt): the helpers work on fixed machine keys.

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "log/Logger.h"
#include "LogText.h"

inline void deleteKeyTree(HKEY root, const char* subkey, REGSAM view = 0) {
    HKEY key = nullptr;
    // RegDeleteTreeA with a null subkey empties the key but leaves the key itself, so a second
    // deletion follows. A missing key is passed over without a failure.
    if (RegOpenKeyExA(root, subkey, 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
        RegDeleteTreeA(key, nullptr);
        RegCloseKey(key);
        RegDeleteKeyExA(root, subkey, view, 0);
    }
}

inline HKEY createKey(HKEY root, const std::string& subkey, REGSAM view = 0) {
    HKEY key = nullptr;
    // An existing key is opened with its values kept. The caller closes the returned handle.
    EXPECT_EQ(
        RegCreateKeyExA(root, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    return key;
}

inline void putString(HKEY root, const std::string& subkey, const char* name, const std::string& text,
                      REGSAM view = 0) {
    HKEY key = createKey(root, subkey, view);
    // The size counts the terminating zero, as REG_SZ data should: "US" is stored as 3 bytes.
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

inline void putDword(HKEY root, const std::string& subkey, const char* name, DWORD value,
                     DWORD type = REG_DWORD) {
    HKEY key = createKey(root, subkey);
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The value's data as stored, or "<absent>".
inline std::string rawValue(HKEY root, const std::string& subkey, const char* name, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return "<absent>";
    char data[4096];
    DWORD size = sizeof(data);
    const LONG status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(data, size) : "<absent>";
}

// The value as text: rawValue less one terminating zero (Wine stores one even when none was written).
inline std::string textValue(HKEY root, const std::string& subkey, const char* name, REGSAM view = 0) {
    std::string value = rawValue(root, subkey, name, view);
    // Only one zero goes, so "US" stored as 3 bytes gives "US". "<absent>" passes through
    // unchanged.
    if (!value.empty() && value.back() == '\0') value.pop_back();
    return value;
}

inline bool keyExists(HKEY root, const std::string& subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

inline std::string processLog() { return testlog::text(); }

// Log records written since construction.
class LogWatch {
  public:
    LogWatch() : start_(processLog().size()) {}
    std::string text() const {
        const std::string log = processLog();
        // The size test comes first because substr throws when the start lies beyond the end.
        return log.size() > start_ ? log.substr(start_) : std::string();
    }
    bool saw(const std::string& record) const { return text().find(record) != std::string::npos; }

  private:
    std::size_t start_;
};

constexpr const char* kMaker = "SOFTWARE\\Quillworks";
constexpr const char* kPolicy = "SOFTWARE\\Quillworks\\Quill Update\\Policy";
constexpr const char* kMetrics = "Software\\QvmMetrics";

class StateTest : public ::testing::Test {
  protected:
    // Clearing before the test rather than after it also removes what an aborted run left behind.
    // kPolicy lies below kMaker, so it goes in both hives.
    void SetUp() override {
        deleteKeyTree(HKEY_LOCAL_MACHINE, kMaker);
        deleteKeyTree(HKEY_LOCAL_MACHINE, kMetrics);
        deleteKeyTree(HKEY_CURRENT_USER, kMaker);
    }
};
