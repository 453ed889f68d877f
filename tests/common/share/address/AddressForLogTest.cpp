/*
 * Checks that user names and passwords are taken out of an address before it is shown in a log,
 * with the rest left as it was.
 */
#include <gtest/gtest.h>

#include "address/AddressForLog.h"

namespace {

TEST(AddressForLog, CredentialsAreRemoved) {
    struct Case {
        const char* url;
        const char* shown;
    };
    for (const Case& c :
         {Case{"https://user:pw@host.example:8443/p?q=a@b", "https://host.example:8443/p?q=a@b"},
          Case{"http://user@host.example", "http://host.example"},
          Case{"https://user@host.example/", "https://host.example/"},
          Case{"https://u:p@ss@host.example/x", "https://host.example/x"},
          Case{"https://a:b@c@host.example", "https://host.example"},
          Case{"https://u:p@host.example\\x@y", "https://host.example\\x@y"},
          Case{"https://host.example/a@b", "https://host.example/a@b"},
          Case{"https://host.example#@x", "https://host.example#@x"},
          Case{"u:p@host.example/x", "host.example/x"}, Case{"not a url", "not a url"}, Case{"", ""}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(address::withoutCredentials(c.url), c.shown);
    }
}

}  // namespace
