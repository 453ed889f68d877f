#pragma once

// The run sequence's table of runs against the fakes: each row says its exit code, whether the closing
// steps ran, the calls that must or must not have happened, calls that must happen in a given order,
// and log records that must appear exactly. The key rows also pin the whole journal, call for call:
// the order check only looks for the calls it lists, so a step that runs twice, or one too many, passes
// it. The rows live beside the phases they exercise.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Fakes.h"

namespace online::runtable {

using fakes::FakeWorld;

struct Case {
    const char* name;
    const wchar_t* arguments;
    std::function<void(FakeWorld&)> setup;
    int exitCode;
    bool closing;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    std::vector<std::string> ordered = {};  // each found after the one before it
    std::vector<std::string> records = {};  // "LEVEL: text" as the log writes it
    std::vector<std::string> journal = {};  // when given, every event of the run, each in full, in order
};

inline void pingsOn(FakeWorld& w) { w.pingsOn(); }

class RunTable : public ::testing::TestWithParam<Case> {};

// A whole journal: a silent run's events up to the ping settings stored once both packages have
// arrived (what every silent run that downloads shares), then `rest`.
std::vector<std::string> silentRunThroughDownload(std::vector<std::string> rest);

// The row's name as a test name.
std::string caseName(const ::testing::TestParamInfo<Case>& info);

}  // namespace online::runtable
