#include "InstallerConfigXml.h"

#include <optional>

#include "sysinfo/ComInitializer.h"
#include "crypto/HashSHA256.h"
#include "XmlElement.h"
#include "errors/MrxError.h"
#include "log/LoggedStep.h"
#include "log/Logger.h"

InstallerConfigXml::InstallerConfigXml(const std::string& document, const std::string& localeTag) {
    ComInitializer com;
    const xml::Element root = xml::Element::load(document);
    const std::string prefix = "/quill-update/information[@version=\"1.0\" and @xml:lang=\"";
    const std::string tags[] = {localeTag, "en"};
    std::optional<xml::Element> information;
    for (const std::string& tag : tags) {
        information = root.selectElementIfExist(prefix + tag + "\"]");
        if (information) {
            LOG_TRACE("found info for '" << tag << "'");
            break;
        }
    }
    if (!information) MRX_THROW(std::runtime_error, "info element not found: " << tags[0] << ", " << tags[1]);

    msiUrl_ = information->selectElement("msi-url").text();
    onlineOptions_ = information->childText("online-options", "");
    offlineOptions_ = information->childText("offline-options", "");
    postStatus_ = information->childText("post-status", "");
    countryLookup_ = information->childText("cntry-lookup", "");
    sponsorPreference_ = information->childText("sponsor-preference", "");
    ignoreNbi_ = information->childText("ignore-nbi", "0") != "0";
    if (!runLogged<std::exception>(MRX_SITE, [&] {
            sponsorInfo_ = Checksum<HashSHA256>::verify(information->childText("sponsor-info", ""));
        })) {
        sponsorInfo_.clear();
    }
}
