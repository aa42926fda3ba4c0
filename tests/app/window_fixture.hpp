// A main window for tests: its message boxes, file dialogs, page set-up and program end are
// recorded instead of shown, and its settings store lies in a fresh temporary folder.
#pragma once

#include "app/frm_main.hpp"
#include "app/placement.hpp"
#include "common/scratch.hpp"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace viruraz::testing {

struct Recorder {
    std::vector<Message> messages;      // every message box, in order
    std::vector<FileCommand> asked;     // every file dialog, in order
    QString file_name;                  // the name the next file dialog gives ("" = cancel)
    std::vector<QString> dialog_titles; // every modal dialog run (page set-up)
    std::vector<bool> page_setup;       // whether each was the page set-up dialog
    int ended         = 0;              // times the program was ended at once
    int picture_width = 0;              // the width dialog's answer (0 = cancel, -1 = as shown)
};

Seams recording_seams(Recorder& r);

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A new window, loaded; its settings store is this test's own.
    std::unique_ptr<frmMain> open_window();

    // The store the window reads and writes.
    std::unique_ptr<QSettings> store() { return open_placement_store(); }

    Recorder rec;
    ScratchDir config; // the settings folder of this test
};

} // namespace viruraz::testing
