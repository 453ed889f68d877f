// The pieces of the classic dialogs that need no window: the link markup, the font face, and the
// templates of every language (found, and captioned in their own language).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "online/dialogs/DialogFont.h"
#include "online/dialogs/DialogTemplate.h"
#include "text/Resource.h"
#include "online/dialogs/SysLink.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "tstrings/tstrings.h"

namespace {

struct LinkCase {
    std::wstring text;
    std::wstring address;
    bool found;
    std::wstring markup;
};

TEST(SysLink, MarkupTable) {
    const LinkCase cases[] = {
        {L"Visit us at <l>quill.example</l>", L"https://localhost", true,
         L"Visit us at <a href=\"https://localhost\">quill.example</a>"},
        {L"<l>quill.example</l> にアクセスしてください", L"https://q/", true,
         L"<a href=\"https://q/\">quill.example</a> にアクセスしてください"},
        {L"a <l>b</l> c", L"https://x/\"onclick", true, L"a <a href=\"https://x/onclick\">b</a> c"},
        {L"no tags", L"https://x", false, L""},
        {L"only <l>open", L"https://x", false, L""},
        {L"</l>reversed<l>", L"https://x", false, L""},
    };
    for (const auto& c : cases) {
        const auto markup = dialogs::linkMarkup(c.text, c.address);
        ASSERT_EQ(markup.has_value(), c.found) << tstrings::toUtf8(c.text);
        if (c.found) {
            EXPECT_EQ(*markup, c.markup);
        }
    }
}

TEST(SysLink, BareMarkupKeepsTheTextAroundTheLink) {
    EXPECT_EQ(dialogs::bareLinkMarkup(L"<l>quill.example</l> にアクセスしてください"),
              std::wstring(L"<a>quill.example</a> にアクセスしてください"));
    EXPECT_EQ(dialogs::bareLinkMarkup(L"请访问 <l>quill.example</l>"),
              std::wstring(L"请访问 <a>quill.example</a>"));
    EXPECT_FALSE(dialogs::bareLinkMarkup(L"</l>reversed<l>").has_value());
}

TEST(DialogFont, FaceTable) {
    struct {
        const char* country;
        int versionCode;
        const char* face;
    } cases[] = {
        {"Japan", 1, "MS UI Gothic"},     {"Japan", 6, "MS UI Gothic"},        {"Taiwan", 6, "Helion Sans"},
        {"Korea", 6, "Helion Sans"},      {"China", 3, "Helion Sans"},         {"Germany", 2, "Segoe UI"},
        {"United States", 6, "Segoe UI"}, {"United States", 1, "Helion Sans"}, {"", 6, "Segoe UI"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogs::dialogFontFace(c.country, c.versionCode), c.face) << c.country;
    EXPECT_NE(dialogs::createDialogFont(10, true), nullptr);
}

// The caption of a DIALOGEX template: after the fixed header come the menu and the class (each a
// 0x0000, a 0xFFFF plus an ordinal, or a string) and then the caption.
std::wstring captionOf(const DLGTEMPLATE* dialogTemplate) {
    const auto* words = reinterpret_cast<const WORD*>(dialogTemplate);
    EXPECT_EQ(words[1], 0xFFFF) << "not an extended template";
    const WORD* item =
        words + 13;  // dlgVer, signature, helpID(2), exStyle(2), style(2), cDlgItems, x, y, cx, cy
    for (int field = 0; field < 2; ++field) {
        if (*item == 0x0000) {
            ++item;
        } else if (*item == 0xFFFF) {
            item += 2;
        } else {
            while (*item) ++item;
            ++item;
        }
    }
    return reinterpret_cast<const wchar_t*>(item);
}

struct LanguageCase {
    std::uint16_t languageId;
    const wchar_t* downloadCaption;
};

TEST(DialogTemplates, EveryLanguageHasBothDialogsCaptionedInItsLanguage) {
    const LanguageCase cases[] = {
        {0x0409, L"Downloading Quill Installer"},
        {0x0804, L"正在下载 Quill 安装程序"},
        {0x0411, L"Quill インストーラーをダウンロードしています"},
        {0x0404, L"正在下載 Quill 安裝程式"},
        {0x0407, L"Quill-Installationsprogramm wird heruntergeladen"},
        {0x0c0a, L"Descargando el instalador de Quill"},
        {0x040c, L"Téléchargement du programme d'installation de Quill"},
        {0x0410, L"Download del programma di installazione di Quill"},
        {0x0412, L"Quill 설치 프로그램 다운로드 중"},
        {0x0416, L"Baixando o instalador do Quill"},
        {0x041d, L"Hämtar installationsprogrammet för Quill"},
    };
    for (const auto& c : cases) {
        const DLGTEMPLATE* download = dialogs::findDialogTemplate(IDD_DOWNLOAD, c.languageId);
        const DLGTEMPLATE* error = dialogs::findDialogTemplate(IDD_ERROR_HELP, c.languageId);
        ASSERT_NE(download, nullptr) << c.languageId;
        ASSERT_NE(error, nullptr) << c.languageId;
        EXPECT_EQ(captionOf(download), c.downloadCaption) << c.languageId;
        // The connection-error dialog's caption is the same text as the error message boxes'.
        EXPECT_EQ(captionOf(error), StringResource(IDS_ERROR_CAPTION, c.languageId).utf16()) << c.languageId;
    }
    // A regional variant without a template of its own takes its language's; an unknown one English.
    EXPECT_EQ(captionOf(dialogs::findDialogTemplate(IDD_DOWNLOAD, 0x0807)),
              L"Quill-Installationsprogramm wird heruntergeladen");
    EXPECT_EQ(captionOf(dialogs::findDialogTemplate(IDD_DOWNLOAD, 0x0419)), L"Downloading Quill Installer");
    EXPECT_EQ(dialogs::findDialogTemplate(999, 0x0409), nullptr);
}

}  // namespace
