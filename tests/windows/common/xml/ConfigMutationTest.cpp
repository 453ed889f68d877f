#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "XmlMutations.h"
#include "xml/InstallerConfigXml.h"

namespace {

std::string document(const std::string& lang, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quill-update>\n<information version=\"1.0\" "
           "xml:lang=\"" +
           lang + "\">" + body + "</information>\n</quill-update>\n";
}

// The configuration document comes from the network and MSXML parses it, out of libFuzzer's reach:
// a few thousand mutated copies, from a fixed seed, each end in a reading or in the documented
// exception, never a crash, another exception or a growing process.
TEST(InstallerConfigXml, MutatedDocumentsEndInAReadingOrTheDocumentedError) {
    const std::vector<std::string> seeds = {
        document("de",
                 "<msi-url>https://localhost/qvm</msi-url><online-options>SPWEB=https://localhost/sp "
                 "AUTO=1</online-options><offline-options>OFF=1</offline-options><post-status>"
                 "https://localhost/ping</post-status><cntry-lookup>https://localhost/country</cntry-lookup>"
                 "<sponsor-preference>offer</sponsor-preference><ignore-nbi>1</ignore-nbi><sponsor-info>"
                 "4f1c0d2b9e8a7f6e5d4c3b2a1908f7e6d5c4b3a29180f7e6d5c4b3a291807f6e</sponsor-info>"),
        document("en", "<msi-url>u</msi-url>") +
            "<information version=\"1.0\" xml:lang=\"de\"><msi-url>v</msi-url></information>",
    };
    const std::uint32_t seed = 31;
    testxml::runMutated(seed, seeds, 2000, [&](const std::string& text, int i) {
        const InstallerConfigXml config(text, i % 2 == 0 ? "de" : "en");
        EXPECT_LE(config.msiUrl().size(), text.size()) << "seed " << seed << " document " << i;
    });
    PROCESS_MEMORY_COUNTERS memory{};
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory)));
    EXPECT_LT(memory.PeakPagefileUsage, static_cast<SIZE_T>(256) << 20);
}

}  // namespace
