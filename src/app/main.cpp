// The program entry: read the command line, create the main window and show it. Bad options end
// the program before any window, with one line naming the option. Without a display there is
// nothing to show: say so in one line and how to run the program on a virtual one.
#include "app/frm_main.hpp"
#include "app/placement.hpp"
#include "options/window_options.hpp"

#include <QApplication>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <string_view>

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
    const auto cl = viruraz::options::parse_window_command_line(argc, argv);
    if (!cl.options)
        return cl.exit_status;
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
    // The window speaks Japanese, and so do Qt's own dialogs (file dialogs, buttons), when
    // Qt's translations are installed.
    QTranslator qt_japanese;
    if (qt_japanese.load(QStringLiteral("qt_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_japanese);
    // And so do the window's own words beyond the fixed texts of its form.
    const auto japanese = viruraz::japanese_translation();
    if (japanese)
        QApplication::installTranslator(japanese.get());
    viruraz::frmMain window(*cl.options);
    window.show();
    if (cl.options->start) // pressed once the window is shown and the event loop runs
        QTimer::singleShot(0, window.Command1, &QPushButton::click);
    return QApplication::exec();
}
