// Runs with a check of their own (the run's ping settings), and the run sequence's helpers.
#include <gtest/gtest.h>

#include "online/ExitCodes.h"
#include "Fakes.h"
#include "online/RunSequence.h"
#include "online/RunText.h"
#include "online/SupersededLaunchers.h"

namespace online {
namespace {

using fakes::FakeWorld;

TEST(RunSequencePings, FailedDownloadStillReportsToTheDocumentsAddress) {
    FakeWorld world;
    world.pingsOn();
    world.downloader.outcome = DownloadOutcome::Kind::Cancelled;
    Services services = world.services();
    RunSequence sequence(services);
    EXPECT_EQ(sequence.run(L"setup.exe"), ExitCode::DownloadCancelled);
    ASSERT_EQ(world.pings.sent.size(), 1u);
    EXPECT_EQ(world.pings.sent[0].site, 'A');
    EXPECT_EQ(sequence.state().pingSettings.postStatusAddress, "https://localhost/ping");
    EXPECT_EQ(world.pings.sent[0].settings.postStatusAddress, "https://localhost/ping");
}

// The address keeps 255 characters: a longer address is not taken rather than cut.
TEST(RunSequencePings, PostStatusAddressFitsItsBufferOrIsNotTaken) {
    for (const std::size_t length : {255u, 256u}) {
        SCOPED_TRACE(length);
        FakeWorld world;
        const std::string address = "https://localhost/" + std::string(length - 18, 'p');
        world.downloader.config.postStatus = address;
        Services services = world.services();
        RunSequence sequence(services);
        EXPECT_EQ(sequence.run(L"setup.exe /s"), ExitCode::Success);
        EXPECT_EQ(sequence.state().pingSettings.postStatusAddress, length == 255 ? address : std::string());
    }
}

// A resource is given back once: at its release, or else when its owner goes; a moved-from owner
// holds nothing.
TEST(RunSequenceHelpers, HeldResourceGivesBackOnce) {
    int givenBack = 0;
    {
        HeldResource early([&givenBack] { ++givenBack; });
        EXPECT_TRUE(early.held());
        early.release();
        EXPECT_FALSE(early.held());
        early.release();
        EXPECT_EQ(givenBack, 1);
    }
    EXPECT_EQ(givenBack, 1);
    {
        HeldResource moved;
        EXPECT_FALSE(moved.held());
        HeldResource late([&givenBack] { ++givenBack; });
        moved = std::move(late);
        EXPECT_FALSE(late.held());
        EXPECT_TRUE(moved.held());
    }
    EXPECT_EQ(givenBack, 2);
}

TEST(RunSequenceHelpers, AutoUpdateMethodIgnoresCase) {
    EXPECT_TRUE(isAutoUpdateMethod("qau"));
    EXPECT_TRUE(isAutoUpdateMethod("QAU-M"));
    EXPECT_FALSE(isAutoUpdateMethod("qau-x"));
    EXPECT_FALSE(isAutoUpdateMethod("qchrome"));
}

TEST(RunSequenceHelpers, FirstArgumentHonoursQuotes) {
    EXPECT_EQ(firstArgument(L"\"C:\\Program Files\\setup.exe\" /s"), "C:\\Program Files\\setup.exe");
    EXPECT_EQ(firstArgument(L"setup.exe /s"), "setup.exe");
    EXPECT_EQ(firstArgument(L"  "), "");
}

TEST(RunSequenceHelpers, SupersededLaunchers) {
    struct Row {
        const char* name;
        int major, build;
        bool superseded;
    };
    for (const Row& r : {Row{"quill.exe", 8, 19, false}, Row{"quill.exe", 8, 20, true},
                         Row{"quillw.exe", 9, 0, true}, Row{"quillw.exe", 7, 99, false},
                         Row{"quillws.exe", 11, 19, false}, Row{"quillws.exe", 11, 20, true},
                         Row{"quillws.exe", 10, 99, false}, Row{"quillws.exe", 12, 0, true}}) {
        SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.major) + ".0." + std::to_string(r.build));
        EXPECT_EQ(isSupersededLauncher(r.name, r.major, r.build), r.superseded);
    }
}

}  // namespace
}  // namespace online
