#include "WinInetNetwork.h"

#include "net/NetUtils.h"
#include "net/ProxyLogin.h"

namespace online {

Reachability WinInetNetwork::isResourceReachable(const std::string& url) {
    switch (NetUtils::isResourceReachable(url)) {
        case NetUtils::kReachable:
            return Reachability::Reachable;
        case NetUtils::kProxyAuthRequired:
            return Reachability::ProxyAuthenticationRequired;
        case NetUtils::kNotFound:
            return Reachability::NotFound;
        case NetUtils::kRequestFailed:
            return Reachability::RequestFailed;
        default:
            return Reachability::OtherHttpStatus;
    }
}

void WinInetNetwork::askForProxyLogins() { net::ProxyLogin::process().allowAsking(); }

}  // namespace online
