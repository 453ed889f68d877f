#include "ipc/SharedMemoryUnsafe.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstring>
#include <string>

#include "TestSync.h"
#include "errors/MrxError.h"
#include "ipc/Error.h"

namespace {

std::string uniqueName(const char* stem) {
#ifdef _WIN32
    return std::string(stem) + std::to_string(GetCurrentProcessId());
#else
    return std::string(stem) + std::to_string(getpid());
#endif
}

TEST(SharedMemoryTest, WritesThroughOneViewAreSeenThroughAnother) {
    const std::string name = uniqueName("QuillIpcTestMemory");
    ipc::SharedMemoryUnsafe created = ipc::SharedMemoryUnsafe::create(name.c_str());
    EXPECT_EQ(created.size(), 8u);
    {
        ipc::SharedMemoryUnsafe::Snapshot writer(created);
        ASSERT_EQ(writer.size(), 8u);
        EXPECT_EQ(writer.cursor(), writer.data());
        const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        std::memcpy(writer.data(), bytes, sizeof(bytes));
        writer.flush();
    }
    // `created` is still in scope, so the block outlives the writer view and open() has something
    // to find.
    ipc::SharedMemoryUnsafe opened = ipc::SharedMemoryUnsafe::open(name.c_str());
    ipc::SharedMemoryUnsafe::Snapshot reader(opened);
    EXPECT_EQ(reader.data()[0], 1);
    EXPECT_EQ(reader.data()[7], 8);
    // create() of an existing name opens the same block.
    ipc::SharedMemoryUnsafe again = ipc::SharedMemoryUnsafe::create(name.c_str());
    ipc::SharedMemoryUnsafe::Snapshot third(again);
    EXPECT_EQ(third.data()[3], 4);
}

TEST(SharedMemoryTest, TheBlockGoesWithItsLastUser) {
    const std::string name = uniqueName("QuillIpcTestGone");
    { ipc::SharedMemoryUnsafe created = ipc::SharedMemoryUnsafe::create(name.c_str()); }
    // The braces above have already destroyed the only handle, so the name must not resolve any
    // more.
    EXPECT_THROW(ipc::SharedMemoryUnsafe::open(name.c_str()), MrxError<ipc::PlatformError>);
}

TEST(SharedMemoryTest, OpeningAMissingBlockThrows) {
    const testlog::Watch log;
    const std::string name = uniqueName("QuillIpcTestMissing");
    try {
        ipc::SharedMemoryUnsafe::open(name.c_str());
        FAIL() << "opened a block nobody created";
    } catch (const MrxError<ipc::PlatformError>& error) {
        EXPECT_NE(std::string(error.what()).find("ipc::SharedMemoryUnsafe::open(): ipc error"),
                  std::string::npos)
            << error.what();
    }
#ifdef _WIN32
    // The reason is in the log.
    EXPECT_NE(log.appended().find("OpenFileMappingA failed with system error 2 ("), std::string::npos);
#endif
}

TEST(SharedMemoryDeathTest, NullNameStopsTheProcess) {
    EXPECT_DEATH(ipc::SharedMemoryUnsafe::create(nullptr), "Assertion failed: name != nullptr");
}

}  // namespace
