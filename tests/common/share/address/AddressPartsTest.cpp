#include <gtest/gtest.h>

#include "address/AddressParts.h"

namespace {

TEST(AddressParts, TheAuthorityIsReadAsTheRequestReadsIt) {
    struct Case {
        const char* address;
        const char* scheme;
        bool userInfo;
        const char* host;
        int port;  // -1: none written
        const char* rest;
    };
    for (const Case& c : {
             Case{"https://metrics.example/ping", "https", false, "metrics.example", -1, "/ping"},
             Case{"HTTPS://Metrics.Example:8443/P?q", "https", false, "metrics.example", 8443, "/P?q"},
             Case{"https://evil.example\\@metrics.example/ping", "https", false, "evil.example", -1,
                  "\\@metrics.example/ping"},
             Case{"https://u:p@ss@host.example:1/x", "https", true, "host.example", 1, "/x"},
             Case{"http://host.example?a@b", "http", false, "host.example", -1, "?a@b"},
             Case{"http://host.example#@x", "http", false, "host.example", -1, "#@x"},
             Case{"http://[::1]:8080/", "http", false, "[::1]", 8080, "/"},
             Case{"http://[::1]/", "http", false, "[::1]", -1, "/"},
             Case{"ftp://", "ftp", false, "", -1, ""},
             Case{"http://h:65535", "http", false, "h", 65535, ""},
         }) {
        SCOPED_TRACE(c.address);
        const auto parts = address::splitAddress(c.address);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->scheme, c.scheme);
        EXPECT_EQ(parts->hasUserInfo, c.userInfo);
        EXPECT_EQ(parts->host, c.host);
        EXPECT_EQ(parts->port ? int{*parts->port} : -1, c.port);
        EXPECT_EQ(parts->rest, c.rest);
    }
}

TEST(AddressParts, WhatIsNoAbsoluteAddress) {
    for (const char* text : {"", "host.example/x", "://host", "metrics.example/https://", "a b://host",
                             "http://h:", "http://h:65536/", "http://h:80x/", "http://h:000080/"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(address::splitAddress(text).has_value());
    }
}

}  // namespace
