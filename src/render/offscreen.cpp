// The offscreen application for text without a window.
#include "render/offscreen.hpp"

namespace viruraz {

OffscreenGui::OffscreenGui() {
    if (QGuiApplication::instance() == nullptr)
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

OffscreenGui::~OffscreenGui() = default;

} // namespace viruraz
