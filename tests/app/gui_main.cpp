// Test runner of the window tests: one QApplication on the offscreen platform for the whole
// run; the settings store and the user's folders are moved to a temporary folder first, so no
// test ever reads or writes the user's own settings.
#include "common/scratch.hpp"

#include <QApplication>
#include <QSettings>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const viruraz::testing::ScratchDir home;
    const QString config = QString::fromStdString((home / "config").string());
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
