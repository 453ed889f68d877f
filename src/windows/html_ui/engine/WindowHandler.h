#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

// Receives the events of the page shown in a browser control. Every call arrives on the UI thread,
// inside the browser's own call: an implementation must not wait for work that needs the UI thread.
class WindowHandler {
  public:
    virtual ~WindowHandler() = default;

    // The locale name the page's texts are chosen by; "en" here (a dialog answers its context's).
    virtual std::string getLocale();
    // The user asked to close the window (caption button, Alt+F4, system menu, the page's "cancel").
    virtual void onClose() {}
    // The page has finished loading.
    virtual void onDocumentComplete() {}
    // The page failed to load; `status` is the failure's status value.
    virtual void onNavigateError(std::int32_t status) { (void)status; }
    // The page called window.external.notify(name, values...).
    virtual void notify(const std::string& name, const std::vector<std::string>& values) {
        (void)name;
        (void)values;
    }
    // The page called window.external.setWindowProp(property, values...).
    virtual void setWindowProp(const std::string& property, const std::vector<std::string>& values) {
        (void)property;
        (void)values;
    }
};

}  // namespace ui
