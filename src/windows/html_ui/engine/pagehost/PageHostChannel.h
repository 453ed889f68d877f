#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ipc/Conditional.h"
#include "ipc/Runnable.h"
#include "ipc/Thread.h"

namespace ui::pagehost {

// The loopback connection to the page host. A reader thread answers the host's resource requests
// itself (the bytes of this executable's type-23 resources), files replies by id and queues
// everything else as events for the UI thread.
class PageHostChannel : private ipc::Runnable {
  public:
    using Fields = std::vector<std::string>;

    // Connects to 127.0.0.1:`port`. Throws MrxError<std::runtime_error> when it cannot.
    explicit PageHostChannel(int port);
    // Closes the connection and joins the reader.
    ~PageHostChannel() override;
    PageHostChannel(const PageHostChannel&) = delete;
    PageHostChannel& operator=(const PageHostChannel&) = delete;

    // After this, the reader posts `message` to `window` whenever an event arrives.
    void setWakeWindow(HWND window, UINT message);
    // Sends one message; false when the connection is gone.
    bool send(const Fields& fields);
    // Takes the oldest queued event; false when none is queued.
    bool popEvent(Fields& fields);
    // Waits at most `milliseconds` for the reply "result <id> ...", running `drain` whenever events
    // are queued (an evaluation may call back into the host). False on time-out or lost connection.
    bool waitReply(const std::string& id, Fields& reply, std::uint32_t milliseconds,
                   const std::function<void()>& drain);
    bool connected();

  private:
    void run() override;
    void handle(const Fields& fields);
    void answerResource(const Fields& fields);

    SOCKET socket_ = INVALID_SOCKET;
    ipc::Mutex sendLock_;
    ipc::Conditional state_;
    std::deque<Fields> events_;
    std::map<std::string, Fields> replies_;
    bool connected_ = true;
    HWND wakeWindow_ = nullptr;
    UINT wakeMessage_ = 0;
    ipc::ThreadId reader_ = ipc::kNoThread;
};

}  // namespace ui::pagehost
