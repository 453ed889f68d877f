#include "progress/OperationMailbox.h"

#include <cstdint>

#include "ipc/Assert.h"

namespace progress {

namespace {

// The view starts on a page boundary, so the 8 bytes are aligned for one atomic 64-bit access, which
// is how the package's writers store them too (operation id in the low half).
std::int64_t* slotOf(const ipc::SharedMemoryUnsafe::Snapshot& view) {
    std::int64_t buffer = 0;
    IPC_ASSERT_TEXT(sizeof(buffer) == view.size(), "sizeof(buffer) == impl.getSize()");
    return reinterpret_cast<std::int64_t*>(view.data());
}

OperationReport load(const ipc::SharedMemoryUnsafe::Snapshot& view) {
    const std::uint64_t both = static_cast<std::uint64_t>(__atomic_load_n(slotOf(view), __ATOMIC_SEQ_CST));
    return {static_cast<std::int32_t>(static_cast<std::uint32_t>(both & 0xFFFFFFFFu)),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(both >> 32))};
}

void store(const ipc::SharedMemoryUnsafe::Snapshot& view, const OperationReport& report) {
    const std::uint64_t both = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(report.state)) << 32) |
                               static_cast<std::uint32_t>(report.id);
    __atomic_store_n(slotOf(view), static_cast<std::int64_t>(both), __ATOMIC_SEQ_CST);
}

}  // namespace

OperationMailbox::OperationMailbox(const char* name)
    : memory_(ipc::SharedMemoryUnsafe::create(name)), view_(memory_) {
    slotOf(view_);
}

OperationReport OperationMailbox::read() const { return load(view_); }

void OperationMailbox::write(const OperationReport& report) { store(view_, report); }

ClientOperation::ClientOperation(const char* name)
    : memory_(ipc::SharedMemoryUnsafe::open(name)), view_(memory_) {
    slotOf(view_);
}

void ClientOperation::write(const OperationReport& report) { store(view_, report); }

}  // namespace progress
