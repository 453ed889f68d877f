/*
 * Checks the shared memory through which a writer passes operation reports to the owner of a
 * mailbox. The owner creates it under a name, writers open it by that name, and the last report
 * written is the one read.
 */
#include "progress/OperationMailbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ipc/Error.h"
#include "ipc/SharedMemoryUnsafe.h"

namespace {

using progress::OperationReport;

std::string testName(const char* suffix) {
    return std::string("QuillMailboxTest-") +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + suffix;
}

TEST(OperationMailbox, StartsEmptyAndCarriesAWritersReport) {
    const std::string name = testName("carry");
    progress::OperationMailbox mailbox(name.c_str());
    EXPECT_EQ((OperationReport{0, 0}), mailbox.read());
    // The writer is a temporary and is gone after this statement; the report stays because the
    // mailbox still holds the memory.
    progress::ClientOperation(name.c_str()).write({5, 1});
    EXPECT_EQ((OperationReport{5, 1}), mailbox.read());
    progress::ClientOperation(name.c_str()).write({-2, 3});
    EXPECT_EQ((OperationReport{-2, 3}), mailbox.read());
    mailbox.write({0, 0});
    EXPECT_EQ((OperationReport{0, 0}), mailbox.read());
}

TEST(OperationMailbox, IdAtOffset0AndStateAtOffset4) {
    const std::string name = testName("layout");
    progress::OperationMailbox mailbox(name.c_str());
    mailbox.write({6, 2});
    ipc::SharedMemoryUnsafe other = ipc::SharedMemoryUnsafe::open(name.c_str());
    ipc::SharedMemoryUnsafe::Snapshot view(other);
    // Guards the copy below, which reads two 32-bit fields, 8 bytes in all.
    ASSERT_EQ(8u, view.size());
    std::int32_t fields[2];
    std::memcpy(fields, view.data(), sizeof(fields));
    EXPECT_EQ(6, fields[0]);
    EXPECT_EQ(2, fields[1]);
}

TEST(OperationMailbox, AWriterNeedsAnExistingMailbox) {
    const std::string name = testName("missing");
    // Only the owner creates the memory, so opening an unused name must fail rather than make a
    // new mailbox.
    EXPECT_THROW(progress::ClientOperation{name.c_str()}, ipc::PlatformError);
}

}  // namespace
