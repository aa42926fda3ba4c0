// Menu and toolbar commands: the placeholders' messages, the toolbar keys, page set-up, help,
// about and the open dialog's title and filter.
#include "window_fixture.hpp"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

namespace viruraz::testing {
namespace {

// The title expected on the placeholder, toolbar and about messages; the help items use a title of
// their own.
const QString kTitle = QStringLiteral("dader");

// The menu items that only announce themselves.
constexpr const char* kPlaceholders[] = {
    "mnuFileNew",          "mnuFileClose",        "mnuFileSave",    "mnuFileSaveAll",
    "mnuFileProperties",   "mnuFilePrintPreview", "mnuFilePrint",   "mnuFileSend",
    "mnuEditUndo",         "mnuEditCut",          "mnuEditCopy",    "mnuEditPaste",
    "mnuEditPasteSpecial", "mnuViewRefresh",      "mnuViewOptions", "mnuViewWebBrowser"};

// Returns the action only when exactly one child action carries the name, so both a missing and a
// duplicated object name give nullptr and fail the caller's ASSERT_NE instead of silently picking
// one.
QAction* item(frmMain& w, const char* name) {
    const auto found = w.findChildren<QAction*>(name);
    return found.size() == 1 ? found.front() : nullptr;
}

// Every item in kPlaceholders must give exactly one message, titled kTitle, without an icon, whose
// text is built from the item's name.
TEST_F(WindowTest, PlaceholderItemsAnnounceThemselves) {
    auto w = open_window();
    for (const char* name : kPlaceholders) {
        SCOPED_TRACE(name);
        // Cleared on each pass so the count checks only the message of this item.
        rec.messages.clear();
        QAction* a = item(*w, name);
        ASSERT_NE(a, nullptr);
        a->trigger();
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].title, kTitle);
        // For example "mnuEditCut" must give " 'mnuEditCut_Click' のｺｰﾄﾞを追加します。", leading space
        // included.
        EXPECT_EQ(rec.messages[0].text,
                  QStringLiteral(" '") + name + QStringLiteral("_Click' のｺｰﾄﾞを追加します。"));
        EXPECT_EQ(rec.messages[0].icon, QMessageBox::NoIcon);
    }
    // After the loop, one item is triggered again and its text compared with a literal, so the
    // check does not rest only on the concatenation above.
    rec.messages.clear();
    item(*w, "mnuFileNew")->trigger();
    EXPECT_EQ(rec.messages.at(0).text, " 'mnuFileNew_Click' のｺｰﾄﾞを追加します。");
}

// What a toolbar button does: a message of its own, a menu item's placeholder, or Open.
struct ButtonCase {
    // Compared with the "key" property of the toolbar's actions, not with their text.
    const char* key;
    const char* message; // nullptr: the button opens a file
};
// Save, print, cut, copy and paste reuse their menu items' placeholder texts; the other message
// buttons name their own key; 開く alone has no message.
constexpr ButtonCase kButtons[] = {{"新規作成", " '新規作成' ﾎﾞﾀﾝのｺｰﾄﾞを追加します。"},
                                   {"開く", nullptr},
                                   {"上書き保存", " 'mnuFileSave_Click' のｺｰﾄﾞを追加します。"},
                                   {"印刷", " 'mnuFilePrint_Click' のｺｰﾄﾞを追加します。"},
                                   {"切り取り", " 'mnuEditCut_Click' のｺｰﾄﾞを追加します。"},
                                   {"ｺﾋﾟｰ", " 'mnuEditCopy_Click' のｺｰﾄﾞを追加します。"},
                                   {"貼り付け", " 'mnuEditPaste_Click' のｺｰﾄﾞを追加します。"},
                                   {"太字", " '太字' ﾎﾞﾀﾝのｺｰﾄﾞを追加します。"},
                                   {"斜体", " '斜体' ﾎﾞﾀﾝのｺｰﾄﾞを追加します。"},
                                   {"下線", " '下線' ﾎﾞﾀﾝのｺｰﾄﾞを追加します。"},
                                   {"左揃え", " '左揃え' ﾎﾞﾀﾝのｺｰﾄﾞを追加します。"},
                                   {"中央揃え", " '中央揃え' ﾎﾞﾀﾝのｺｰﾄﾞを追加します。"},
                                   {"右揃え", " '右揃え' ﾎﾞﾀﾝのｺｰﾄﾞを追加します。"}};

// Each button is found by its "key" property and triggered; a message button must show its one
// message and ask for no file command, while 開く must ask once for FileCommand::open.
TEST_F(WindowTest, ToolbarButtonsActByTheirKeys) {
    auto w = open_window();
    for (const auto& b : kButtons) {
        SCOPED_TRACE(b.key);
        rec.messages.clear();
        rec.asked.clear();
        QAction* button = nullptr;
        // If several actions shared a key, the last one found would be the one triggered.
        for (QAction* a : w->tbToolBar->actions())
            if (a->property("key").toString() == QString::fromUtf8(b.key))
                button = a;
        ASSERT_NE(button, nullptr);
        button->trigger();
        if (b.message) {
            ASSERT_EQ(rec.messages.size(), 1u);
            EXPECT_EQ(rec.messages[0].title, kTitle);
            EXPECT_EQ(rec.messages[0].text, QString::fromUtf8(b.message));
            EXPECT_TRUE(rec.asked.empty());
        } else {
            EXPECT_TRUE(rec.messages.empty()); // the dialog was cancelled: nothing more
            ASSERT_EQ(rec.asked.size(), 1u);
            EXPECT_EQ(rec.asked[0], FileCommand::open);
        }
    }
    rec.messages.clear();
    // Called directly with a key that none of the buttons in kButtons has.
    w->toolbar_button_click("取り消し"); // no such key: nothing happens
    EXPECT_TRUE(rec.messages.empty());
}

// Both help items must show the same no-help text under "Viruraz" with the information icon; about
// uses kTitle and no icon.
TEST_F(WindowTest, HelpAndAboutTexts) {
    auto w = open_window();
    const QString no_help =
        "ﾍﾙﾌﾟの目次を表示できません。 このﾌﾟﾛｼﾞｪｸﾄに関連付けられたﾍﾙﾌﾟが存在しません。";
    struct Case {
        const char* item;
        QString title, text;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {{"mnuHelpContents", "Viruraz", no_help, QMessageBox::Information},
                          {"mnuHelpSearchForHelpOn", "Viruraz", no_help, QMessageBox::Information},
                          {"mnuHelpAbout", kTitle, "ﾊﾞｰｼﾞｮﾝ 1.0.0by Razura", QMessageBox::NoIcon}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        rec.messages.clear();
        item(*w, c.item)->trigger();
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].title, c.title);
        EXPECT_EQ(rec.messages[0].text, c.text);
        EXPECT_EQ(rec.messages[0].icon, c.icon);
    }
}

// The page set-up item must open one dialog with the title ﾍﾟｰｼﾞ設定 and the page set-up flag
// recorded, and no message may follow it.
TEST_F(WindowTest, PageSetupShowsTheDialogAndIgnoresCancel) {
    auto w = open_window();
    item(*w, "mnuFilePageSetup")->trigger();
    ASSERT_EQ(rec.dialog_titles.size(), 1u);
    EXPECT_EQ(rec.dialog_titles[0], "ﾍﾟｰｼﾞ設定");
    EXPECT_TRUE(rec.page_setup[0]);
    EXPECT_TRUE(rec.messages.empty());
}

// Shown first so that isVisible can tell whether the exit item really closed the window.
TEST_F(WindowTest, ExitItemClosesTheWindow) {
    auto w = open_window();
    w->show();
    item(*w, "mnuFileExit")->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(rec.ended, 0); // an ordinary close: the unload event runs
    // The placement is written to the settings store as the window closes.
    EXPECT_TRUE(store()->contains("Settings/MainLeft"));
}

// A plain test without the window fixture: a real QFileDialog set up by configure_open_dialog,
// with one file without an extension and one with.
TEST(OpenDialog, HasItsTitleAndLetsEveryFileThrough) {
    ScratchDir scratch;
    const QString dir = QString::fromStdString(scratch.path().string());
    for (const char* name : {"field", "field.txt"}) {
        QFile f(dir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog;
    configure_open_dialog(dialog);
    EXPECT_EQ(dialog.windowTitle(), "開く");
    EXPECT_EQ(dialog.nameFilters(), QStringList{"すべてのﾌｧｲﾙ (*.*)"});
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);

    // The dialog's own model is found among its children; ASSERT_NE stops the test if the dialog
    // has none.
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    dialog.setDirectory(dir);
    const QModelIndex root = model->index(dir);
    // The folder is read in the background: wait for both files, or for the time to run out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) >= 2; }, 5000));
    QStringList listed;
    // Names are read from column 0 and sorted so the comparison does not depend on the model's
    // order.
    for (int r = 0; r < model->rowCount(root); ++r)
        listed << model->index(r, 0, root).data().toString();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"field", "field.txt"}));
    // Choosing the filter again keeps every file in the list.
    dialog.selectNameFilter(dialog.nameFilters().front());
    // Emitting the signal by hand runs what is connected to it, as a user's choice would; the
    // model must then filter by "*", which also matches "field", a name that a glob "*.*" would
    // reject for having no dot.
    emit dialog.filterSelected(dialog.nameFilters().front());
    EXPECT_EQ(model->nameFilters(), QStringList{"*"});
}

// The file dialogs show every column of the detail view whole: the size, the type and the date
// each as wide as their widest entry, the name taking what is left.
TEST_F(WindowTest, FileDialogsShowTheirColumnsWhole) {
    // A long name and a file of 123456 bytes give the name and size columns entries of real width.
    const ScratchDir folder;
    const QString dir = QString::fromStdString(folder.path().string());
    {
        QFile f(dir + "/a-result-file-of-the-default-run.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(123456, 'x'));
    }
    // The same check is run for the open dialog and for the save-as dialog.
    for (const FileCommand command : {FileCommand::open, FileCommand::save_as}) {
        SCOPED_TRACE(command == FileCommand::open ? "open" : "save as");
        const auto dialog = file_dialog(nullptr, command);
        dialog->setDirectory(dir);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->show();
        auto* model = dialog->findChild<QFileSystemModel*>();
        // The detail view, asked as any item view is for the width its entries need.
        QAbstractItemView* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(model, nullptr);
        ASSERT_NE(view, nullptr);
        const QModelIndex root = model->index(dir);
        // Waits for exactly the one file written above before any width is measured.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) == 1; }, 5000));
        QTest::qWait(50); // the view lays out the rows read
        const QHeaderView* header = static_cast<QTreeView*>(view)->header();
        for (int k = 0; k < header->count(); ++k) {
            SCOPED_TRACE(model->headerData(k, Qt::Horizontal).toString().toStdString());
            EXPECT_FALSE(header->isSectionHidden(k));
            // Each column must be at least as wide as its entries need and at least as wide as its
            // header section asks.
            EXPECT_GE(header->sectionSize(k), view->sizeHintForColumn(k));
            EXPECT_GE(header->sectionSize(k), header->sectionSizeHint(k));
        }
        // Closed before the next command builds its own dialog.
        dialog->close();
    }
}

} // namespace
} // namespace viruraz::testing
