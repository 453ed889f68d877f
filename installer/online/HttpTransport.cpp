#include "HttpTransport.h"

#include "HttpConnection.h"
#include "InstallerConfigXml.h"

namespace {

class ListenerBridge : public HttpConnection::ProgressListener {
  public:
    explicit ListenerBridge(TransferListener& listener) : listener_(listener) {}
    void progress(std::int32_t done, std::int32_t total) override { listener_.progress(done, total); }

  private:
    TransferListener& listener_;
};

template <class Transfer>
auto translated(Transfer&& transfer) -> decltype(transfer()) {
    try {
        return transfer();
    } catch (const HttpConnection::http_error& error) {
        throw TransferError(error.what(), error.errorId(), error.status());
    } catch (const HttpConnection::network_error& error) {
        throw TransferError(error.what(), error.errorId(), static_cast<int>(error.errorCode()));
    } catch (const HttpConnection::exception& error) {
        throw TransferError(error.what(), error.errorId(), 0);
    }
}

}  // namespace

std::string HttpTransport::fetchText(const std::string& url) {
    return translated([&] {
        HttpConnection connection(url);
        connection.setAllowPlainHttp(false);
        return HttpConnection::connect(connection, true).saveToString();
    });
}

void HttpTransport::probeSize(const std::string& url, TransferListener& listener) {
    translated([&] {
        ListenerBridge bridge(listener);
        HttpConnection connection(url);
        connection.setAllowPlainHttp(true);
        connection.setMethod(HttpConnection::kHead);
        connection.setListener(&bridge);
        HttpConnection::connect(connection, true);
    });
}

void HttpTransport::fetchFile(const std::string& url, const std::string& localPath,
                              TransferListener& listener) {
    translated([&] {
        ListenerBridge bridge(listener);
        HttpConnection connection(url);
        connection.setAllowPlainHttp(true);
        connection.setListener(&bridge);
        HttpConnection::connect(connection, true).saveToFile(localPath);
    });
}

online::InstallerConfig parseInstallerConfig(const std::string& text, const online::UiLocale& locale) {
    const InstallerConfigXml document(text, locale.tag);
    online::InstallerConfig config;
    config.msiUrl = document.msiUrl();
    config.onlineOptions = document.onlineOptions();
    config.postStatus = document.postStatus();
    config.countryLookup = document.countryLookup();
    config.sponsorPreference = document.sponsorPreference();
    config.sponsorInfo = document.sponsorInfo();
    config.ignoreNbi = document.ignoreNbi();
    return config;
}
