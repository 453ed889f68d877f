#include "PageHostChannel.h"

#include <ws2tcpip.h>

#include <stdexcept>

#include "html_ui/engine/ResourceAddress.h"
#include "errors/MrxError.h"
#include "log/Logger.h"
#include "LineCodec.h"
#include "tstrings/tstrings.h"

namespace ui::pagehost {

namespace {

constexpr unsigned kHtmlResourceType = 23;
// No single line from the host is ever near this; a longer one means a broken peer.
constexpr std::size_t kMaxLineLength = 16 * 1024 * 1024;

void startWinsock() {
    // The first call runs this once, even with several threads, and the outcome is kept: after a
    // failure each later call throws without trying again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) MRX_THROW(std::runtime_error, "WSAStartup failed");
}

}  // namespace

PageHostChannel::PageHostChannel(int port) {
    startWinsock();
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) MRX_THROW(std::runtime_error, "socket failed: " << WSAGetLastError());
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        const int error = WSAGetLastError();
        // Closed by hand, because the destructor does not run when the constructor throws.
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
        MRX_THROW(std::runtime_error, "cannot connect to the page host on port " << port << ": " << error);
    }
    const BOOL noDelay = TRUE;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof(noDelay));
    reader_ = ipc::Thread::start(this, false);
}

PageHostChannel::~PageHostChannel() {
    // Ends a recv the reader is blocked in; without this the join below could wait for as long as
    // the host stays silent.
    shutdown(socket_, SD_BOTH);
    closesocket(socket_);
    if (reader_ != ipc::kNoThread) ipc::Thread::join(reader_);
}

void PageHostChannel::setWakeWindow(HWND window, UINT message) {
    // The reader reads both fields under this lock. An event queued before this call has posted no
    // message and stays until something pops it.
    ipc::Mutex::Lock lock(state_);
    wakeWindow_ = window;
    wakeMessage_ = message;
}

bool PageHostChannel::send(const Fields& fields) {
    const std::string line = encodeLine(fields);
    // Held for the whole line: a send may take only part of it, and a resource answer from the
    // reader must not land in the middle.
    ipc::Mutex::Lock lock(sendLock_);
    std::size_t sent = 0;
    while (sent < line.size()) {
        const int count = ::send(socket_, line.data() + sent, static_cast<int>(line.size() - sent), 0);
        if (count <= 0) return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

bool PageHostChannel::popEvent(Fields& fields) {
    ipc::Mutex::Lock lock(state_);
    if (events_.empty()) return false;
    fields = std::move(events_.front());
    events_.pop_front();
    return true;
}

bool PageHostChannel::connected() {
    ipc::Mutex::Lock lock(state_);
    return connected_;
}

bool PageHostChannel::waitReply(const std::string& id, Fields& reply, std::uint32_t milliseconds,
                                const std::function<void()>& drain) {
    const DWORD deadline = GetTickCount() + milliseconds;
    for (;;) {
        // Runs with the lock released, because handling an event calls popEvent and may send or
        // even wait for another reply.
        drain();
        ipc::Mutex::Lock lock(state_);
        const auto found = replies_.find(id);
        if (found != replies_.end()) {
            reply = std::move(found->second);
            replies_.erase(found);
            return true;
        }
        // Tested after the map, so a reply that arrived just before the connection ended is still
        // delivered.
        if (!connected_) return false;
        // The signed difference stays right when the tick count wraps: a deadline of 0x10 at tick
        // 0xFFFFFFF0 leaves 0x20, that is 32 ms.
        const LONG left = static_cast<LONG>(deadline - GetTickCount());
        if (left <= 0) return false;
        // Goes back to drain instead of sleeping, since the host may need an event handled before
        // it can reply.
        if (!events_.empty()) continue;
        try {
            state_.wait(lock, static_cast<std::uint32_t>(left < 100 ? left : 100));
        } catch (const std::exception&) {
            // a time-out: look again
        }
    }
}

void PageHostChannel::run() {
    std::string pending;
    char buffer[65536];
    for (;;) {
        const int count = ::recv(socket_, buffer, sizeof(buffer), 0);
        if (count <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t end;
        // One recv may bring several lines or part of one: after "a\nb" the line "a" is handled
        // and "b" waits in pending for the rest.
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            handle(decodeLine(line));
        }
        // Only the unfinished rest is measured here, as the complete lines are already gone.
        if (pending.size() > kMaxLineLength) {
            LOG_ERROR("Page host sent an overlong line; closing the connection");
            break;
        }
    }
    {
        // The end of the connection is queued like any other event, so it is handled after
        // everything that arrived before it.
        ipc::Mutex::Lock lock(state_);
        connected_ = false;
        events_.push_back({"disconnected"});
        if (wakeWindow_) PostMessageW(wakeWindow_, wakeMessage_, 0, 0);
    }
    state_.notify(true);
}

void PageHostChannel::handle(const Fields& fields) {
    if (fields.empty()) return;
    if (fields[0] == "resource") {
        answerResource(fields);
        return;
    }
    {
        ipc::Mutex::Lock lock(state_);
        // The whole message is kept, with "result" and the id still in front. A result without an
        // id is queued as an event.
        if (fields[0] == "result" && fields.size() >= 2) {
            replies_[fields[1]] = fields;
        } else {
            events_.push_back(fields);
            if (wakeWindow_) PostMessageW(wakeWindow_, wakeMessage_, 0, 0);
        }
    }
    state_.notify(true);
}

// Runs on the reader thread, so the host gets its resources even while the UI thread is blocked in
// waitReply. A request is "resource", id, address; the id is sent back for the host to match.
void PageHostChannel::answerResource(const Fields& fields) {
    if (fields.size() < 3) return;
    const std::string& id = fields[1];
    ResourceAddress parts;
    // Only resources of this executable are served; an address of another module gets the same 404
    // as a malformed one.
    if (!parseResourceAddress(fields[2], parts) || !isResourceOf(fields[2], ownModulePathUtf8())) {
        send({"resource", id, "404"});
        return;
    }
    const std::wstring name = tstrings::toUtf16(parts.resourceName);
    const HRSRC found = FindResourceW(nullptr, name.c_str(), MAKEINTRESOURCEW(kHtmlResourceType));
    // Each step passes a null on, so the one test below covers a failure in any of them. The bytes
    // belong to the loaded module and are not freed.
    const HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) {
        send({"resource", id, "404"});
        return;
    }
    send({"resource", id, "200", toBase64(data, SizeofResource(nullptr, found))});
}

}  // namespace ui::pagehost
