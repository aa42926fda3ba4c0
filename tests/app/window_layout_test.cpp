// The window after start-up: every control at its place with its caption or text, the state
// set up from the default fields, the menu tree, the toolbar and the two bars' toggles.
#include "app/figures_panel.hpp"
#include "app/picture_box.hpp"
#include "app/toolbar_icons.hpp"
#include "window_fixture.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace viruraz::testing {
namespace {

// A control's place in twips, from the top-left of the area below the menu bar, and its text.
struct ControlCase {
    const char* name;
    int left, top, width, height;
    const char* text; // caption or initial text; nullptr: none
};
constexpr ControlCase kControls[] = {
    {"Command1", 120, 600, 1095, 375, "計算開始"},
    {"Command2", 120, 1080, 1095, 375, "停　止"},
    {"Command3", 120, 1560, 1095, 375, "終　了"},
    {"Label1", 120, 2400, 495, 255, "Nx="},
    {"Text1", 600, 2400, 735, 270, "61"},
    {"Label2", 120, 2880, 495, 255, "Ny="},
    {"Text2", 600, 2880, 735, 270, "41"},
    {"Label3", 120, 3360, 495, 255, "Re="},
    {"Text3", 600, 3360, 735, 270, "100"},
    {"Label4", 120, 3840, 495, 255, "dt="},
    {"Text4", 600, 3840, 735, 270, "0.01"},
    {"Label5", 120, 4320, 495, 255, "Step="},
    {"Text5", 600, 4320, 735, 270, "2"},
    {"Text6", 600, 4800, 975, 270, "計算開始"},
    {"Text7", 600, 5280, 735, 270, "1.155"},
    {"Option1", 120, 6120, 1455, 255, "速度ベクトル"},
    {"Option2", 120, 6600, 1215, 255, "等圧線"},
    {"Label6", 240, 7200, 615, 255, "Scale="},
    {"Text8", 840, 7200, 735, 270, "4.5"},
    {"Label7", 360, 7560, 495, 255, "Xo="},
    {"Text9", 840, 7560, 735, 270, "3500"},
    {"Label8", 360, 7920, 375, 255, "Yo="},
    {"Text10", 840, 7920, 735, 270, "4000"},
    {"Picture1", 1680, 600, 9615, 8415, nullptr},
};

QString text_of(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    return {};
}

TEST_F(WindowTest, ControlsSitAtTheirPlacesWithTheirTexts) {
    auto w = open_window();
    w->show();
    EXPECT_EQ(w->windowTitle(), "Viruraz");
    QWidget* client = w->centralWidget();
    // The client area starts right below the menu bar.
    EXPECT_EQ(client->mapTo(w.get(), QPoint(0, 0)),
              QPoint(0, w->menuBar()->mapTo(w.get(), QPoint(0, 0)).y() + w->menuBar()->height()));
    for (const auto& c : kControls) {
        SCOPED_TRACE(c.name);
        auto* control = w->findChild<QWidget*>(c.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget(), client);
        EXPECT_EQ(control->geometry(), QRect(c.left / 15, c.top / 15, c.width / 15, c.height / 15));
        if (c.text) {
            EXPECT_EQ(text_of(control), QString::fromUtf8(c.text));
        }
        EXPECT_TRUE(control->isVisible());
    }
    EXPECT_TRUE(w->Option1->isChecked());
    EXPECT_FALSE(w->Option2->isChecked());
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->objectName(), "Timer1");
}

// Shrunk with the figures panel shown, the window keeps the form's controls whole and a piece
// of the picture beside them; the panel lies right of the form, over none of it. Without the
// panel the window shrinks as far as it is made to.
TEST_F(WindowTest, ShrunkWithTheFiguresPanelTheFormStaysWhole) {
    auto w = open_window();
    w->show();
    w->show_figures(true);
    w->resize(50, 50);
    QApplication::processEvents();
    const QRect form = w->centralWidget()->rect();
    for (const auto& c : kControls) {
        SCOPED_TRACE(c.name);
        auto* control = w->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr);
        if (control == w->Picture1) {
            const QRect shown = form.intersected(control->geometry());
            EXPECT_GE(shown.width(), kLeastPictureWidth);
            EXPECT_GE(shown.height(), kLeastPictureWidth);
        } else {
            EXPECT_TRUE(form.contains(control->geometry())) << control->geometry().right();
        }
    }
    const QRect form_in_window(w->centralWidget()->mapTo(w.get(), QPoint(0, 0)), form.size());
    EXPECT_FALSE(form_in_window.intersects(w->dockFigures->geometry()));

    w->show_figures(false);
    QApplication::processEvents(); // the window's least size follows its layout
    w->resize(50, 50);
    QApplication::processEvents();
    EXPECT_LT(w->centralWidget()->width(), w->Picture1->x());
}

TEST_F(WindowTest, BarsLieAlongTheTopAndTheBottom) {
    auto w = open_window();
    w->show();
    QWidget* client = w->centralWidget();
    EXPECT_EQ(w->tbToolBar->parentWidget(), client);
    EXPECT_EQ(w->tbToolBar->geometry(), QRect(0, 0, client->width(), 420 / 15));
    EXPECT_EQ(w->sbStatusBar->height(), 270 / 15);
    EXPECT_EQ(w->sbStatusBar->geometry().bottom(), w->rect().bottom());
    // The controls lie below the toolbar.
    EXPECT_GT(w->Command1->y(), w->tbToolBar->geometry().bottom());
    EXPECT_GT(w->Picture1->y(), w->tbToolBar->geometry().bottom());
}

TEST_F(WindowTest, LoadSetsUpTheStateFromTheDefaultFields) {
    auto w         = open_window();
    const State& s = w->state();
    EXPECT_EQ(s.nx, 61);
    EXPECT_EQ(s.ny, 41);
    EXPECT_EQ(s.nx1, 62);
    EXPECT_EQ(s.ny1, 42);
    EXPECT_EQ(s.nxm, 60);
    EXPECT_EQ(s.nym, 40);
    EXPECT_EQ(s.re, 100);
    EXPECT_EQ(s.rei, 0.01);
    EXPECT_EQ(s.dt, 0.01);
    EXPECT_EQ(s.nstep, 2);
    EXPECT_EQ(s.t, 0);
    EXPECT_EQ(s.nt, 0);
    // The grid is built (wall radius 0.5), its metrics too, and the view is fitted to it.
    EXPECT_NEAR(std::hypot(s.x(1, 1), s.y(1, 1)), 0.5, 1e-12);
    EXPECT_NE(s.c1(2, 2), 0);
    EXPECT_NEAR(w->view().scl, 4.5 * 7200 / 21.49191279478216, 1e-9);
}

TEST_F(WindowTest, PictureShowsTheGridAfterLoad) {
    auto w            = open_window();
    const QImage& img = w->surface().image();
    const QRgb fg     = QtSurface::to_qrgb(w->surface().foreground());
    const QPoint wall = w->surface().device_pixel(3500 + 754.0f, 4000); // the cylinder's edge
    int lit           = 0;
    for (int dx = -2; dx <= 2; ++dx)
        lit += img.pixel(wall.x() + dx, wall.y()) == fg;
    EXPECT_GT(lit, 0) << "the wall circle passes through (4254, 4000)";
    // Every pixel is the background or the grid's foreground colour.
    const QRgb bg = QtSurface::to_qrgb(w->surface().background());
    long grid     = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            ASSERT_TRUE(c == fg || c == bg);
            grid += c == fg;
        }
    EXPECT_GT(grid, 10000);
}

// One menu: its name, caption and the items in order.
struct ItemCase {
    const char *name, *caption, *shortcut;
    bool checked, visible, separator;
};
struct MenuCase {
    const char *name, *caption;
    std::vector<ItemCase> items;
};
const std::vector<MenuCase> kMenus = {
    {"mnuFile",
     "ﾌｧｲﾙ(&F)",
     {{"mnuFileNew", "新規作成(&N)", "Ctrl+N", false, true, false},
      {"mnuFileOpen", "開く(&O)...", "", false, true, false},
      {"mnuFileClose", "閉じる(&C)", "", false, true, false},
      {"mnuFileBar0", "", "", false, true, true},
      {"mnuFileSave", "上書き保存(&S)", "", false, true, false},
      {"mnuFileSaveAs", "名前を付けて保存(&A)...", "", false, true, false},
      {"mnuFileSaveAll", "すべて保存(&L)", "", false, true, false},
      {"mnuFileBar1", "", "", false, true, true},
      {"mnuFileProperties", "ﾌﾟﾛﾊﾟﾃｨ(&I)", "", false, true, false},
      {"mnuFileBar2", "", "", false, true, true},
      {"mnuFilePageSetup", "ﾍﾟｰｼﾞ設定(&U)...", "", false, true, false},
      {"mnuFilePrintPreview", "印刷ﾌﾟﾚﾋﾞｭｰ(&V)", "", false, true, false},
      {"mnuFilePrint", "印刷(&P)...", "", false, true, false},
      {"mnuFileBar3", "", "", false, true, true},
      {"mnuFileSend", "送信(&D)...", "", false, true, false},
      {"mnuFileBar4", "", "", false, true, true},
      {"mnuFileMRU", "", "", false, false, false},
      {"mnuFileMRU", "", "", false, false, false},
      {"mnuFileMRU", "", "", false, false, false},
      {"mnuFileBar5", "", "", false, false, true},
      {"mnuFileExit", "終了(&X)", "", false, true, false}}},
    {"mnuEdit",
     "編集(&E)",
     {{"mnuEditUndo", "元に戻す(&U)", "", false, true, false},
      {"mnuEditBar0", "", "", false, true, true},
      {"mnuEditCut", "切り取り(&T)", "Ctrl+X", false, true, false},
      {"mnuEditCopy", "ｺﾋﾟｰ(&C)", "Ctrl+C", false, true, false},
      {"mnuEditPaste", "貼り付け(&P)", "Ctrl+V", false, true, false},
      {"mnuEditPasteSpecial", "形式を選択して貼り付け(&S)...", "", false, true, false}}},
    {"mnuView",
     "表示(&V)",
     {{"mnuViewToolbar", "ﾂｰﾙ ﾊﾞｰ(&T)", "", true, true, false},
      {"mnuViewStatusBar", "ｽﾃｰﾀｽ ﾊﾞｰ(&B)", "", true, true, false},
      {"mnuViewBar0", "", "", false, true, true},
      {"mnuViewRefresh", "最新の情報に更新(&R)", "", false, true, false},
      {"mnuViewOptions", "ｵﾌﾟｼｮﾝ(&O)...", "", false, true, false},
      {"mnuViewWebBrowser", "WWW ﾌﾞﾗｳｻﾞ(&W)", "", false, true, false},
      {"mnuViewBar1", "", "", false, true, true},
      {"mnuViewFigures", "図表(&F)", "", false, true, false},
      {"mnuViewRecord", "録画(&M)", "Ctrl+R", false, true, false},
      {"mnuViewSavePicture", "画像を保存(&P)...", "", false, true, false},
      {"mnuViewSaveHistory", "履歴を保存(&H)...", "", false, true, false},
      {"mnuViewColourBar", "カラーバー(&C)", "", false, true, false}}},
    {"mnuHelp",
     "ﾍﾙﾌﾟ(&H)",
     {{"mnuHelpContents", "目次(&C)", "", false, true, false},
      {"mnuHelpSearchForHelpOn", "ﾄﾋﾟｯｸの検索(&S)...", "", false, true, false},
      {"mnuHelpBar0", "", "", false, true, true},
      {"mnuHelpAbout", "ﾊﾞｰｼﾞｮﾝ情報(&A)", "", false, true, false}}},
};

TEST_F(WindowTest, MenuTreeHasItsItemsInOrder) {
    auto w                    = open_window();
    const QList<QAction*> bar = w->menuBar()->actions();
    ASSERT_EQ(bar.size(), qsizetype(kMenus.size()));
    for (std::size_t m = 0; m < kMenus.size(); ++m) {
        const MenuCase& mc = kMenus[m];
        SCOPED_TRACE(mc.name);
        QMenu* menu = bar[qsizetype(m)]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), mc.name);
        EXPECT_EQ(menu->title(), QString::fromUtf8(mc.caption));
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), qsizetype(mc.items.size()));
        for (std::size_t k = 0; k < mc.items.size(); ++k) {
            const ItemCase& ic = mc.items[k];
            const QAction* a   = items[qsizetype(k)];
            SCOPED_TRACE(ic.name);
            EXPECT_EQ(a->objectName(), ic.name);
            EXPECT_EQ(a->isSeparator(), ic.separator);
            if (!ic.separator) {
                EXPECT_EQ(a->text(), QString::fromUtf8(ic.caption));
            }
            EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(ic.shortcut)));
            EXPECT_EQ(a->isChecked(), ic.checked);
            // The figures panel's item is checkable, and unchecked while the panel is hidden;
            // so is 録画 while nothing is recorded, and the colour bar until asked for.
            EXPECT_EQ(a->isCheckable(), ic.checked || a == w->mnuViewFigures
                                            || a == w->mnuViewRecord || a == w->mnuViewColourBar);
            EXPECT_EQ(a->isVisible(), ic.visible);
        }
    }
    // The three recently-used items are told apart by their index.
    const auto mru = w->findChildren<QAction*>("mnuFileMRU");
    ASSERT_EQ(mru.size(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(mru[k]->property("index").toInt(), k + 1);
}

TEST_F(WindowTest, ViewTogglesShowAndHideTheBars) {
    auto w = open_window();
    w->show();
    const QRect command1 = w->Command1->geometry();
    struct Toggle {
        QAction* item;
        QWidget* bar;
    };
    for (const Toggle t :
         {Toggle{w->mnuViewToolbar, w->tbToolBar}, Toggle{w->mnuViewStatusBar, w->sbStatusBar}}) {
        SCOPED_TRACE(t.item->objectName().toStdString());
        EXPECT_TRUE(t.bar->isVisible());
        t.item->trigger();
        EXPECT_FALSE(t.item->isChecked());
        EXPECT_FALSE(t.bar->isVisible());
        t.item->trigger();
        EXPECT_TRUE(t.item->isChecked());
        EXPECT_TRUE(t.bar->isVisible());
    }
    // Hiding the toolbar moves no control.
    w->mnuViewToolbar->trigger();
    EXPECT_EQ(w->Command1->geometry(), command1);
}

TEST_F(WindowTest, ToolbarHasThirteenButtonsToldApartByKeys) {
    auto w                              = open_window();
    const std::vector<const char*> keys = {"新規作成", "開く",     "上書き保存", "印刷", "切り取り",
                                           "ｺﾋﾟｰ",     "貼り付け", "太字",       "斜体", "下線",
                                           "左揃え",   "中央揃え", "右揃え"};
    std::vector<QAction*> buttons;
    for (QAction* a : w->tbToolBar->actions())
        if (!a->isSeparator())
            buttons.push_back(a);
    ASSERT_EQ(buttons.size(), keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        SCOPED_TRACE(keys[k]);
        EXPECT_EQ(buttons[k]->property("key").toString(), QString::fromUtf8(keys[k]));
        EXPECT_FALSE(buttons[k]->icon().isNull());
    }
    EXPECT_EQ(w->imlToolbarIcons->objectName(), "imlToolbarIcons");
}

// Where the platform has no icon theme the toolbar draws its own pictures: each must show
// something, and no two may look the same.
TEST(ToolbarIcons, EveryImageHasADistinctDrawnPicture) {
    std::vector<QImage> seen;
    for (const char* name : kToolbarImages) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(theme_name(name).isEmpty());
        const QIcon icon = drawn_icon(name);
        ASSERT_FALSE(icon.isNull());
        const QImage img = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        int inked        = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                inked += qAlpha(img.pixel(x, y)) > 0;
        EXPECT_GT(inked, 10);
        for (const QImage& other : seen)
            EXPECT_NE(img, other);
        seen.push_back(img);
    }
    EXPECT_TRUE(drawn_icon("Spell").isNull());
}

// Each run field's label ends, with its text, before its field begins.
TEST_F(WindowTest, RunLabelsStayClearOfTheirFields) {
    auto w = open_window();
    for (const auto& [label, field] :
         {std::pair{w->Label1, w->Text1}, std::pair{w->Label2, w->Text2},
          std::pair{w->Label3, w->Text3}, std::pair{w->Label4, w->Text4},
          std::pair{w->Label5, w->Text5}}) {
        const int text_end = label->x() + label->fontMetrics().horizontalAdvance(label->text());
        EXPECT_LT(text_end, field->x()) << label->text().toStdString();
    }
}

} // namespace
} // namespace viruraz::testing
