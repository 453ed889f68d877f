#pragma once

#include <cstdint>

// The process's login at the system's proxy: asked for once, with the system's own proxy credential
// dialog, when a proxy answers 407, and given to every request made after that (each request opens its
// own internet handle, so WinINet would forget it otherwise). The user name and password live in this
// process's memory only: they are never logged, never written anywhere, and go only to the proxy
// (WinINet sends them in Proxy-Authorization, which the proxy consumes; an HTTPS request reaches the site
// through a tunnel the proxy opened).
//
// A process-wide value on purpose: a proxy login belongs to the session as the system's own proxy
// settings do, and the pings, the baselines and every download must all use it.
//
// Every function may be called from any thread. Used by HttpConnection only; this header includes no
// WinINet header.
namespace net {

class ProxyLogin {
  public:
    // From here on a 407 may be answered with the credential dialog (interactive runs). Without this call
    // a 407 stays the request's answer.
    static void allowAsking() noexcept;

    // Gives the login known so far (if any) to a request handle that has not been sent yet, and answers
    // the login's generation, for answer407.
    static std::uint32_t applyTo(void* request) noexcept;

    // After `request`, sent with the login of `generation`, was answered 407: true when it is to be sent
    // again, either because another request has learnt a newer login meanwhile, or because the user
    // typed one into the credential dialog (kept from then on); `generation` is then the login's. The
    // caller sends the request again as a new one, which applyTo gives the login. False when asking is
    // not allowed, the user cancelled (then, once and for all, no dialog shows again in this process),
    // the dialog could not be shown or what was typed cannot be read back. One dialog at a time: other
    // requests wait for its answer.
    static bool answer407(void* request, std::uint32_t& generation);
};

}  // namespace net
