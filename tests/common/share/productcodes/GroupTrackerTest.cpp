#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log/Logger.h"
#include "productcodes/Trackers.h"
#include "LogText.h"

namespace {

// A member whose products are scripted per instance slot; it counts its lives so that the tests see
// when the group creates and destroys it.
template <int Slot>
class ScriptedTracker : public InstalledQuillTracker {
  public:
    // Static members exist once per Slot, so First, Second and Third have separate scripts and
    // counters although they share the code.
    static std::vector<std::string> script;
    static int created;
    static int alive;
    // Counts the closing call as well: a script of two codes takes three calls to exhaust.
    static int calls;

    ScriptedTracker() {
        ++created;
        ++alive;
    }
    // Only alive goes down; created keeps the total, so a member that was made and destroyed reads
    // as created 1, alive 0.
    ~ScriptedTracker() override { --alive; }

    // The pointer leads into this tracker, so the product is overwritten by the next call and gone
    // with the member. Callers must copy what they want to keep.
    const TrackedProduct* next() override {
        ++calls;
        // The position stays at the end, so further calls return null again.
        if (position_ == script.size()) {
            return nullptr;
        }
        current_.productCode = script[position_++];
        // The slot number serves as the kind, which lets a test see which member a product came
        // from.
        current_.kind = Slot;
        current_.version = unknownQuillVersion();
        return &current_;
    }

    // Call this while no tracker of the slot is alive: the counters restart at 0, and the
    // destructor of one still living would take alive to -1.
    static void reset(std::vector<std::string> codes) {
        script = std::move(codes);
        created = alive = calls = 0;
    }

  private:
    std::size_t position_ = 0;
    TrackedProduct current_;
};

template <int Slot>
std::vector<std::string> ScriptedTracker<Slot>::script;
template <int Slot>
int ScriptedTracker<Slot>::created = 0;
template <int Slot>
int ScriptedTracker<Slot>::alive = 0;
template <int Slot>
int ScriptedTracker<Slot>::calls = 0;

using First = ScriptedTracker<0>;
using Second = ScriptedTracker<1>;
using Third = ScriptedTracker<2>;

std::size_t countIn(const std::string& log, const std::string& text) {
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
        ++count;
    }
    return count;
}

struct Handed {
    std::string code;
    int kind;
};

// Copies code and kind out of each product before asking for the next, since the pointer need not
// outlast that call.
template <class Tracker>
std::vector<Handed> walk(Tracker& tracker) {
    std::vector<Handed> handed;
    while (const TrackedProduct* product = tracker.next()) {
        handed.push_back({product->productCode, product->kind});
    }
    return handed;
}

struct GroupCase {
    const char* name;
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::vector<std::string> expectedCodes;
    std::vector<int> expectedKinds;
    std::vector<std::string> repeated;  // codes whose WARNING is written once each
};

class GroupTrackerWalk : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupTrackerWalk, HandsOutEachCodeOnceInMemberOrder) {
    const auto& c = GetParam();
    First::reset(c.first);
    Second::reset(c.second);
    const testlog::Watch log;

    GroupTracker<First, Second> group;
    const auto handed = walk(group);
    ASSERT_EQ(handed.size(), c.expectedCodes.size());
    for (std::size_t i = 0; i < handed.size(); ++i) {
        EXPECT_EQ(handed[i].code, c.expectedCodes[i]) << i;
        EXPECT_EQ(handed[i].kind, c.expectedKinds[i]) << i;
    }
    const std::string records = log.appended();
    for (const auto& code : c.repeated) {
        EXPECT_EQ(countIn(records, "Product with ProductCode=[" + code + "] is tracked multiple times"), 1u)
            << code;
    }
    // Each member ran once and is gone; an exhausted group asks nobody again.
    EXPECT_EQ(First::created, 1);
    EXPECT_EQ(Second::created, 1);
    EXPECT_EQ(First::alive + Second::alive, 0);
    const int calls = First::calls + Second::calls;
    EXPECT_EQ(group.next(), nullptr);
    EXPECT_EQ(group.next(), nullptr);
    EXPECT_EQ(First::calls + Second::calls, calls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GroupTrackerWalk,
    ::testing::Values(GroupCase{"BothEmpty", {}, {}, {}, {}, {}},
                      GroupCase{"FirstOnly", {"{A1}", "{A2}"}, {}, {"{A1}", "{A2}"}, {0, 0}, {}},
                      GroupCase{"SecondOnly", {}, {"{B1}"}, {"{B1}"}, {1}, {}},
                      // The repeated code is skipped and the second member's remaining products still follow.
                      GroupCase{"RepeatAcrossMembers",
                                {"{DUP-ACROSS}", "{A2}"},
                                {"{B1}", "{DUP-ACROSS}", "{B3}"},
                                {"{DUP-ACROSS}", "{A2}", "{B1}", "{B3}"},
                                {0, 0, 1, 1},
                                {"{DUP-ACROSS}"}},
                      GroupCase{"RepeatWithinMember",
                                {"{DUP-WITHIN}", "{DUP-WITHIN}"},
                                {},
                                {"{DUP-WITHIN}"},
                                {0},
                                {"{DUP-WITHIN}"}},
                      // Codes are compared as exact text.
                      GroupCase{"CaseDiffers", {"{abc}"}, {"{ABC}"}, {"{abc}", "{ABC}"}, {0, 1}, {}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST(GroupTracker, CreatesEachMemberOnlyWhenItsTurnBegins) {
    First::reset({"{A1}"});
    Second::reset({"{B1}"});
    GroupTracker<First, Second> group;
    EXPECT_EQ(First::created + Second::created, 0);

    ASSERT_NE(group.next(), nullptr);
    EXPECT_EQ(First::alive, 1);
    EXPECT_EQ(Second::created, 0);

    // The second call finds First exhausted, destroys it, creates Second and returns its product,
    // all in one step. That is why First is gone here although its end was not seen by the caller.
    const TrackedProduct* product = group.next();
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->productCode, "{B1}");
    EXPECT_EQ(First::alive, 0);
    EXPECT_EQ(Second::alive, 1);
}

// A group is a tracker itself and can be a member. The inner group drops the second {Y} and passes
// on {X}, {Y}, {Z}; the outer one then drops the {Z} of Third, which the inner group has no
// knowledge of, and adds {W}.
TEST(GroupTracker, NestedGroupsShareNothingButTheOuterSetSeesAll) {
    First::reset({"{X}", "{Y}"});
    Second::reset({"{Y}", "{Z}"});
    Third::reset({"{Z}", "{W}"});
    GroupTracker<GroupTracker<First, Second>, Third> group;
    std::vector<std::string> codes;
    for (const auto& handed : walk(group)) {
        codes.push_back(handed.code);
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"{X}", "{Y}", "{Z}", "{W}"}));
}

TEST(TrackedProduct, UnknownVersionKnowsNothing) {
    const QuillVersionDetails version = unknownQuillVersion();
    // Items that are not known read as -1 rather than 0, which keeps them apart from a real zero
    // such as the one in 1.8.0.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(version.item(i), -1);
    }
    EXPECT_EQ(version.itemCount(), 0u);
    EXPECT_TRUE(version.text().empty());
}

}  // namespace
