#pragma once

// A screen of the HTML dialog framework that the checks can look into: it evaluates script in the
// page the screen shows (through the page host in tests) and answers what the page holds.

#include <string>

#include "html_ui/engine/DialogContext.h"

namespace testsupport {

template <class Screen>
class PageProbe : public Screen {
  public:
    // In the user's locale, as the installer shows its pages.
    PageProbe() : Screen(ui::DialogContext::ofUserLocale()) {}

    std::string text(const std::string& script) { return this->window().execJScript(script).text(); }

    bool visible(const char* id) {
        return text(std::string("(function(e){return e && e.offsetParent !== null ? 'yes' : 'no';})("
                                "document.getElementById('") +
                    id + "'))") == "yes";
    }

    // The texts of the elements under `listId` with tag `tag`, joined by "|".
    std::string listed(const char* listId, const char* tag) {
        return text(std::string("(function(){var n=document.getElementById('") + listId +
                    "').getElementsByTagName('" + tag +
                    "'),t=[];for(var i=0;i<n.length;i++)t.push(n[i].textContent);return t.join('|');})()");
    }
};

}  // namespace testsupport
