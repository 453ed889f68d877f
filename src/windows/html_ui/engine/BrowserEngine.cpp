#include "BrowserEngine.h"

#include "IeEngine.h"
#ifdef QUILL_PAGEHOST_ENGINE
#include "html_ui/engine/pagehost/PageHostEngine.h"
#endif

namespace ui {

std::unique_ptr<BrowserEngine> makeBrowserEngine(BrowserEngineEvents& events) {
#ifdef QUILL_PAGEHOST_ENGINE
    const int port = PageHostEngine::configuredPort();
    if (port > 0) return std::make_unique<PageHostEngine>(events, port);
#endif
    return std::make_unique<IeEngine>(events);
}

}  // namespace ui
