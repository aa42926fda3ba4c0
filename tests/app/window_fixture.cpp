#include "window_fixture.hpp"

#include <QPageSetupDialog>

namespace viruraz::testing {

Seams recording_seams(Recorder& r) {
    Seams seams;
    seams.file_name = [&r](QWidget*, FileCommand command) {
        r.asked.push_back(command);
        return r.file_name;
    };
    seams.message    = [&r](QWidget*, const Message& m) { r.messages.push_back(m); };
    seams.run_dialog = [&r](QDialog& dialog) {
        r.dialog_titles.push_back(dialog.windowTitle());
        r.page_setup.push_back(qobject_cast<QPageSetupDialog*>(&dialog) != nullptr);
        return int(QDialog::Rejected); // the user cancels
    };
    seams.end_program   = [&r] { ++r.ended; };
    seams.picture_width = [&r](QWidget*, int shown) -> std::optional<int> {
        if (r.picture_width == 0)
            return std::nullopt;
        return r.picture_width < 0 ? shown : r.picture_width;
    };
    return seams;
}

void WindowTest::SetUp() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(config.path().string()));
}

std::unique_ptr<frmMain> WindowTest::open_window() {
    return std::make_unique<frmMain>(recording_seams(rec));
}

} // namespace viruraz::testing
