#pragma once

// The 8-byte shared-memory mailbox through which whoever performs the installation tells the progress
// reader the operation in progress: {operation id, state}, each a 32-bit signed value. It holds only the
// latest report. Nothing locks it across processes; each side reads or writes all 8 bytes in one atomic
// access through its own view, so a reader never sees half of a report.

#include "ipc/SharedMemoryUnsafe.h"
#include "progress/Operations.h"

namespace progress {

constexpr const char* kMailboxName = "MrxOperationSequenceSharedMemory";

// The reader's side: creates the mailbox (or opens one of that name) and keeps a view of it.
class OperationMailbox {
  public:
    // Throws MrxError<ipc::PlatformError> when the mapping or its view cannot be had.
    explicit OperationMailbox(const char* name = kMailboxName);
    OperationReport read() const;
    void write(const OperationReport& report);

  private:
    ipc::SharedMemoryUnsafe memory_;
    ipc::SharedMemoryUnsafe::Snapshot view_;
};

// A writer's side: opens an existing mailbox by name for one report.
class ClientOperation {
  public:
    // Throws MrxError<ipc::PlatformError> when no mailbox of that name exists.
    explicit ClientOperation(const char* name = kMailboxName);
    void write(const OperationReport& report);

  private:
    ipc::SharedMemoryUnsafe memory_;
    ipc::SharedMemoryUnsafe::Snapshot view_;
};

}  // namespace progress
