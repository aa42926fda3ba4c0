// The program entry: create the main window and show it. Without a display there is nothing
// to show: say so in one line and how to run the program on a virtual one. --help and
// --version answer before any window toolkit starts, so they work without a display.
#include "app/frm_main.hpp"
#include "app/placement.hpp"
#include "version.hpp"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr const char* kHelp =
    "Usage: viruraz [OPTION]\n"
    "Computes the impulsively started, incompressible flow past a circular cylinder step by\n"
    "step and shows it in a window as it develops: the velocity vectors coloured by speed, or\n"
    "the isobars. The grid counts, the Reynolds number, the time step and the step limit are\n"
    "set in the window's fields; fields can be saved to a result file and read back.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the program says so and exits\n"
    "with status 1; 'xvfb-run -a viruraz' runs it on a virtual one. viruraz-batch computes the\n"
    "same flow without a window.\n";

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
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("viruraz %s\n", viruraz::kVersion);
            return 0;
        }
    }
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
