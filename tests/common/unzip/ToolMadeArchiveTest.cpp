#include <gtest/gtest.h>

#include <string>

#include "unzip/ZipFile.h"

// Archives written by other zip tools (the fuzz seeds), so that the reader is not only checked
// against the writer of these tests.
namespace {

std::string seed(const std::string& name) {
#ifdef _WIN32
    // The test prefix maps the Linux root to drive Z:.
    return std::string("Z:") + QUILL_ZIP_SEEDS + "/" + name;
#else
    return std::string(QUILL_ZIP_SEEDS) + "/" + name;
#endif
}

const std::string kManifest = "Manifest-Version: 1.0\r\nImplementation-Version: 1.8.0_65-b17\r\n\r\n";

TEST(ToolMadeArchive, RuntimeArchiveInAllItsForms) {
    for (const char* name : {"rt.qar", "prefixed.zip", "trailing.zip"}) {
        const ZipFile zip(seed(name));
        EXPECT_EQ(zip.extractEntryAsUtf8String("META-INF/MANIFEST.MF"), kManifest) << name;
        EXPECT_EQ(zip.extractEntryAsUtf8String("stored.txt"), "stored text") << name;
        std::string words;
        for (int i = 0; i < 8; ++i) words += "\xca\xfe\xba\xbe";
        EXPECT_EQ(zip.extractEntryAsUtf8String("quill/lang/Object.qc"), words) << name;
        EXPECT_THROW(zip.extractEntryAsUtf8String("META-INF"), std::runtime_error) << name;
    }
}

TEST(ToolMadeArchive, Zip64AndCommentedArchives) {
    EXPECT_EQ(ZipFile(seed("zip64-local.zip")).extractEntryAsUtf8String("META-INF/MANIFEST.MF"), kManifest);
    EXPECT_EQ(ZipFile(seed("zip64-cli.zip")).extractEntryAsUtf8String("META-INF/MANIFEST.MF"),
              "Manifest-Version: 1.0\n");
    EXPECT_EQ(ZipFile(seed("comment.zip")).extractEntryAsUtf8String("a"), "alpha");
    EXPECT_THROW(ZipFile(seed("empty.zip")).extractEntryAsUtf8String("a"), std::runtime_error);
}

}  // namespace
