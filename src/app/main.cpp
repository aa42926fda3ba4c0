// The program entry: create the main window and show it. Without a display there is nothing
// to show: say so in one line and how to run the program on a virtual one.
#include "app/frm_main.hpp"
#include "app/placement.hpp"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {

// True when no platform was chosen and no X or Wayland display is there to open.
bool no_display() {
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return !value || !*value;
    };
    return unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[]) {
    if (no_display()) {
        std::fprintf(stderr,
                     "viruraz: no display (DISPLAY is not set); run it on a virtual one: "
                     "xvfb-run -a %s\n",
                     argc > 0 ? argv[0] : "viruraz");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(viruraz::kOrganisation));
    QApplication::setApplicationName(QString::fromLatin1(viruraz::kAppTitle));
    viruraz::frmMain window;
    window.show();
    return app.exec();
}
