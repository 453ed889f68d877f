#include "partner/PartnerOffer.h"

#include <gtest/gtest.h>

#include "LogText.h"

namespace partner {
namespace {

TEST(ExtractPartnerAddress, TakesTheRestOfTheFirstPieceHoldingTheKey) {
    const std::string partnerLine = " SPWEB=addr1 MSDIR=C:\\Partner REBOOT=ReallySuppress";
    // The key starts after 300 + 1 + 40 = 341 characters, so the limit of 259 is shown to hold for
    // the address and not for its place in the line.
    const std::string farAway = std::string(300, 'x') + " " + std::string(40, ' ') + "SPWEB=https://far/sp";
    struct Case {
        const char* name;
        std::string commandLine;
        const char* key;
        std::string address;
    };
    const Case cases[] = {
        {"MSDIR for partners 8 and 9", partnerLine, "MSDIR=", "C:\\Partner"},
        {"SPWEB for the others", partnerLine, "SPWEB=", "addr1"},
        {"the key inside a piece", "A=1 XSPWEB=abc", "SPWEB=", "abc"},
        {"the first matching piece", "SPWEB=one SPWEB=two", "SPWEB=", "one"},
        {"runs of blanks", "   A=1     SPWEB=spaced    B=2", "SPWEB=", "spaced"},
        {"an empty value", "SPWEB= B=2", "SPWEB=", ""},
        {"the key is case-sensitive", "spweb=lower", "SPWEB=", ""},
        {"absent", "REBOOT=ReallySuppress", "MSDIR=", ""},
        {"an empty command line", "", "SPWEB=", ""},
        {"beyond the first 259 characters", farAway, "SPWEB=", "https://far/sp"},
        {"an address of 259 characters", "SPWEB=" + std::string(259, 'a'), "SPWEB=", std::string(259, 'a')},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractPartnerAddress(c.commandLine, c.key), c.address) << c.name;
}

TEST(ExtractPartnerAddress, AnAddressTooLongIsAbsentAndLogged) {
    const testlog::Watch log;
    EXPECT_EQ(ExtractPartnerAddress("A=1 SPWEB=" + std::string(260, 'a') + " B=2", "SPWEB="), "");
    EXPECT_NE(log.appended().find(
                  "ERROR: Partner address after SPWEB= has 260 characters, more than 259; taken as absent"),
              std::string::npos);
}

TEST(PartnerOffer, ReadsTheOfferResult) {
    struct Case {
        int offer;
        bool endsRun;
        bool deploys;
        const char* key;
        const char* id;
    };
    // Only -2 ends the run, and 0 neither ends it nor deploys. Other negative numbers still
    // deploy, with SPWEB= and an empty id; 8 and 9 are the ones that use MSDIR=.
    const Case cases[] = {
        {-2, true, false, "SPWEB=", ""},   {0, false, false, "SPWEB=", ""},
        {8, false, true, "MSDIR=", "SP8"}, {9, false, true, "MSDIR=", "SP9"},
        {4, false, true, "SPWEB=", "SP4"}, {-1, false, true, "SPWEB=", ""},
        {-7, false, true, "SPWEB=", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(offerEndsRun(c.offer), c.endsRun) << c.offer;
        EXPECT_EQ(offerNeedsDeploy(c.offer), c.deploys) << c.offer;
        EXPECT_STREQ(partnerAddressKey(c.offer), c.key) << c.offer;
        EXPECT_EQ(partnerId(c.offer), c.id) << c.offer;
    }
}

}  // namespace
}  // namespace partner
