#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "log/LogPlatform.h"
#include "log/LoggedStep.h"

namespace {

// The records this process added to the process-wide log since the watch was made (other test
// programs running at the same time write to the same file).
class LogWatch {
  public:
    LogWatch() : start_(read().size()) {}
    std::string added() const {
        const std::string text = read().substr(start_);
        const std::string ours = "(PID: " + std::to_string(logplatform::processId()) + ",";
        std::string kept;
        for (std::size_t at = text.find('['); at != std::string::npos;) {
            const std::size_t next = text.find("\r\n[", at);
            const std::size_t end = next == std::string::npos ? text.size() : next + 2;
            const std::string record = text.substr(at, end - at);
            if (record.substr(0, record.find(']')).find(ours) != std::string::npos) kept += record;
            at = next == std::string::npos ? next : next + 2;
        }
        return kept;
    }

  private:
    static std::string read() {
        std::string path = Logger::instance().path();
#ifndef _WIN32
        for (auto& c : path) {
            if (c == '\\') c = '/';
        }
#endif
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::size_t start_;
};

enum class Throw { Nothing, Runtime, Logic, Integer };

void throwAs(Throw what) {
    switch (what) {
        case Throw::Nothing:
            return;
        case Throw::Runtime:
            throw std::runtime_error("step-runtime-failure");
        case Throw::Logic:
            throw std::logic_error("step-logic-failure");
        case Throw::Integer:
            throw 7;
    }
}

}  // namespace

// The callers whose place the records must carry: a named function, as a real caller would be.
namespace caller {
int lineOfSite = 0;
bool runStep(Throw what, int& runs) {
    lineOfSite = __LINE__ + 1;
    return runLogged(MRX_SITE, [&] {
        ++runs;
        throwAs(what);
    });
}
int valueOr(Throw what) {
    lineOfSite = __LINE__ + 1;
    return loggedOr(MRX_SITE, -1, [&] {
        throwAs(what);
        return 42;
    });
}
bool runLogicOnly(Throw what) {
    return runLogged<std::logic_error>(MRX_SITE, [&] { throwAs(what); });
}
}  // namespace caller

namespace {

struct StepCase {
    const char* name;
    Throw thrown;
    bool completes;
    const char* message;  // the record's second line after "\tERROR: ", "" for no record
};

class RunLogged : public ::testing::TestWithParam<StepCase> {};

TEST_P(RunLogged, LogsWhatTheStepThrewAtTheCallersPlace) {
    const StepCase& c = GetParam();
    const LogWatch watch;
    int runs = 0;
    EXPECT_EQ(caller::runStep(c.thrown, runs), c.completes);
    EXPECT_EQ(runs, 1);
    const std::string added = watch.added();
    if (*c.message == '\0') {
        EXPECT_EQ(added, "");
        return;
    }
    const std::string place = "LoggedStepTest:" + std::to_string(caller::lineOfSite) + " (caller::runStep)]";
    EXPECT_NE(added.find(place + "\r\n\tERROR: " + c.message + "\r\n"), std::string::npos) << added;
    EXPECT_EQ(added.find('['), added.rfind('[')) << "one record only: " << added;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunLogged,
                         ::testing::Values(StepCase{"Completes", Throw::Nothing, true, ""},
                                           StepCase{"StandardException", Throw::Runtime, false,
                                                    "Exception with message 'step-runtime-failure' caught"},
                                           StepCase{"AnythingElse", Throw::Integer, false,
                                                    "Unknown exception caught"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoggedOr, GivesTheStepsValueOrTheFallbackAfterLogging) {
    const LogWatch watch;
    EXPECT_EQ(caller::valueOr(Throw::Nothing), 42);
    EXPECT_EQ(watch.added(), "");
    EXPECT_EQ(caller::valueOr(Throw::Logic), -1);
    EXPECT_NE(watch.added().find(
                  "LoggedStepTest:" + std::to_string(caller::lineOfSite) +
                  " (caller::valueOr)]\r\n\tERROR: Exception with message 'step-logic-failure' caught"),
              std::string::npos)
        << watch.added();
}

TEST(LoggedStepType, IsTheOnlyOneCaught) {
    const LogWatch watch;
    EXPECT_FALSE(caller::runLogicOnly(Throw::Logic));
    EXPECT_NE(watch.added().find("Exception with message 'step-logic-failure' caught"), std::string::npos);
    const LogWatch after;
    EXPECT_THROW(caller::runLogicOnly(Throw::Runtime), std::runtime_error);
    EXPECT_THROW(caller::runLogicOnly(Throw::Integer), int);
    EXPECT_EQ(after.added(), "");
}

}  // namespace

namespace {

TEST(LoggedStepPlace, CanBeSpelledByHand) {
    const LogWatch watch;
    EXPECT_FALSE(runLogged(SourceLocation("dir/Hand", "au::msi::uninstall::operator ()", 5),
                           [] { throwAs(Throw::Integer); }));
    EXPECT_NE(
        watch.added().find("Hand:5 (au::msi::uninstall::operator ())]\r\n\tERROR: Unknown exception caught"),
        std::string::npos)
        << watch.added();
}

}  // namespace
