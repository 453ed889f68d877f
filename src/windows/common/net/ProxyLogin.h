#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// A login at the system's proxy: asked for once, with the proxy credential dialog, when a proxy answers
// 407, and given to every request made after that (each request opens its own internet handle, so
// WinINet would forget it otherwise). The user name and password live in this process's memory only:
// they are never logged, never written anywhere, and go only to the proxy (WinINet sends them in
// Proxy-Authorization, which the proxy consumes; an HTTPS request reaches the site through a tunnel the
// proxy opened).
//
// The process has one (process()): a proxy login belongs to the session as the system's own proxy
// settings do, and the pings, the baselines and every download must all use it.
//
// Every member may be called from any thread. Used by HttpConnection only; this header includes no
// WinINet header.
namespace net {

class ProxyLogin {
  public:
    // Asks the user for the login of a request answered 407 and answers the dialog's result: 12032
    // (ERROR_INTERNET_FORCE_RETRY) once a login was typed, which the dialog keeps in the request's handle
    // (its proxy user name and password options); anything else when none was.
    using Dialog = std::function<std::uint32_t(void* request)>;

    // The process's login, asked for with the system's own proxy credential dialog.
    static ProxyLogin& process();

    explicit ProxyLogin(Dialog dialog) : dialog_(std::move(dialog)) {}
    ~ProxyLogin();
    ProxyLogin(const ProxyLogin&) = delete;
    ProxyLogin& operator=(const ProxyLogin&) = delete;

    // From here on a 407 may be answered with the credential dialog (interactive runs). Without this call
    // a 407 stays the request's answer.
    void allowAsking() noexcept { asking_ = true; }

    // Gives the login known so far (if any) to a request handle that has not been sent yet, and answers
    // the login's generation, for answer407.
    std::uint32_t applyTo(void* request) noexcept;

    // After `request`, sent with the login of `generation`, was answered 407: true when it is to be sent
    // again, either because another request has learnt a newer login meanwhile, or because the user
    // typed one into the credential dialog (kept from then on); `generation` is then the login's. The
    // caller sends the request again as a new one, which applyTo gives the login. False when asking is
    // not allowed, the user cancelled (then, once and for all, no dialog shows again for this login), the
    // dialog could not be shown or what was typed cannot be read back. One dialog at a time: other
    // requests wait for its answer.
    bool answer407(void* request, std::uint32_t& generation);

  private:
    Dialog dialog_;
    std::mutex lock_;  // held while the dialog is up, so that the requests refused meanwhile wait for it
    std::string userName_;
    std::string password_;
    std::uint32_t generation_ = 0;  // 0: none known yet
    std::atomic<bool> asking_{false};
    bool declined_ = false;  // the user cancelled: the answer stands for every later request
};

}  // namespace net
