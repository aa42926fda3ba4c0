// 新しい計算 in the figures panel: a run set up afresh from the run fields as they read when it
// is pressed, the running one stopped first; the grid drawn anew, the panel's record and the
// window's steps those of the new run. A field whose value the command line would refuse is
// told by its name and what it accepts, and nothing changes.
#include "app/figures_panel.hpp"
#include "display/display.hpp"
#include "solver/start.hpp"
#include "window_fixture.hpp"

#include <QPushButton>

namespace viruraz::testing {
namespace {

// The grid of s drawn in the default view on a surface of its own.
QImage grid_drawn(const State& s, qreal device_pixel_ratio) {
    QtSurface g(device_pixel_ratio);
    View view;
    draw_grid(s, ViewParams{}, view, g);
    return g.image();
}

class NewRun : public WindowTest {
protected:
    // The window running the default run, a few steps on.
    std::unique_ptr<frmMain> running() {
        auto w = open_window();
        w->Command1->click();
        for (int k = 0; k < 3; ++k)
            w->timer1_timer();
        return w;
    }
};

TEST_F(NewRun, SetsUpTheRunTheFieldsSay) {
    auto w = running();
    ASSERT_TRUE(w->Timer1->isActive());
    w->Text1->setText("31");
    w->Text2->setText("21");
    w->Text3->setText(" 40 ");
    w->Text4->setText("0.02");
    w->Text5->setText("5");
    w->Text7->setText("1.2");
    w->dockFigures->cmdNewRun->click();

    EXPECT_TRUE(rec.messages.empty());
    EXPECT_FALSE(w->Timer1->isActive()); // the run going was stopped
    const State& s = w->state();
    EXPECT_EQ(s.nx, 31);
    EXPECT_EQ(s.ny, 21);
    EXPECT_EQ(s.re, 40);
    EXPECT_EQ(s.rei, 1.0 / 40);
    EXPECT_EQ(s.dt, 0.02);
    EXPECT_EQ(s.nstep, 5);
    EXPECT_EQ(s.nt, 0);
    EXPECT_EQ(s.t, 0);
    EXPECT_EQ(w->Text6->text(), "計算開始");

    // The state, the picture (the grid alone) and the panel's record are those of a run set up
    // from rest.
    Params prm;
    prm.nx         = 31;
    prm.ny         = 21;
    prm.re         = 40;
    prm.dt         = 0.02;
    prm.nstep      = 5;
    prm.gr         = 1.2;
    const auto ref = start_run(prm);
    EXPECT_EQ(s.x(21, 1), ref->x(21, 1));
    EXPECT_EQ(s.u(2, 2), 0);
    EXPECT_EQ(s.uo(2, 2), 0);
    EXPECT_EQ(w->surface().image(), grid_drawn(*ref, w->surface().device_pixel_ratio()));
    EXPECT_EQ(w->dockFigures->run_record().steps(), 0u);

    // The window steps the new run, the panel records it, and Step= is its limit.
    w->Command1->click();
    for (int k = 0; k < 8; ++k)
        w->timer1_timer();
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(s.nt, 6);
    EXPECT_EQ(w->dockFigures->run_record().steps(), 6u);
    EXPECT_EQ(w->dockFigures->run_record().t().back(), s.t);
}

TEST_F(NewRun, RefusesAFieldTheCommandLineWouldRefuseAndChangesNothing) {
    struct Case {
        QLineEdit* frmMain::*field;
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {&frmMain::Text1, "3", "Nx must be a whole number from 4 to 299 (it is \"3\")."},
        {&frmMain::Text1, "61abc", "Nx must be a whole number from 4 to 299"},
        {&frmMain::Text2, "", "Ny must be a whole number from 4 to 500 (it is \"\")."},
        {&frmMain::Text3, "0", "Re must be a finite number greater than 0 (it is \"0\")."},
        {&frmMain::Text3, "1e-310", "Re must be a finite number from 1e-300 up"},
        {&frmMain::Text4, "x", "dt must be a finite number greater than 0"},
        {&frmMain::Text5, "-1", "Step must be a whole number from 0 to 2147483647"},
        {&frmMain::Text7, "0.5",
         "The growth ratio (the field below the time) 0.5 narrows each ring spacing outward"},
        {&frmMain::Text7, "1e10",
         "The growth ratio (the field below the time) 1e+10 gives no "
         "grid of 41 rings"},
        {&frmMain::Text2, "150",
         "The growth ratio (the field below the time) 1.155 puts the outer of 150 rings 6.81e+07 "
         "diameters from the centre, beyond the 10000 a run accepts (1.0332 puts it about 20 "
         "diameters out)."},
    };
    auto w              = running();
    const State* before = &w->state();
    const int nt        = w->state().nt;
    const QImage shown  = w->surface().image();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QLineEdit* field   = (*w).*c.field;
        const QString kept = field->text();
        field->setText(QString::fromUtf8(c.text));
        rec.messages.clear();
        w->dockFigures->cmdNewRun->click();
        ASSERT_EQ(rec.messages.size(), 1u);
        EXPECT_EQ(rec.messages[0].title, "dader");
        EXPECT_EQ(rec.messages[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(rec.messages[0].text.contains(QString::fromUtf8(c.says)))
            << rec.messages[0].text.toStdString();
        // Nothing changed: the same run goes on, as drawn.
        EXPECT_TRUE(w->Timer1->isActive());
        EXPECT_EQ(&w->state(), before);
        EXPECT_EQ(w->state().nt, nt);
        EXPECT_EQ(w->state().nx, 61);
        EXPECT_EQ(w->dockFigures->run_record().steps(), std::size_t(nt));
        EXPECT_EQ(w->surface().image(), shown);
        field->setText(kept);
    }
}

} // namespace
} // namespace viruraz::testing
