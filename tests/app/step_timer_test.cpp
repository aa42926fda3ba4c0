// The run buttons and the tick of the step timer: a step, its time in Text6, the stop at the
// step limit, the verdict messages printed into the drawing area and the chosen plot.
#include "app/figures_panel.hpp"
#include "app/picture_box.hpp"
#include "display/display.hpp"
#include "solver/solver.hpp"
#include "window_fixture.hpp"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>
#include <set>

namespace viruraz::testing {
namespace {

// The picture a plot draws from the window's state, on a surface of its own.
QImage plotted(const frmMain& w, Plot plot) {
    QtSurface ref(w.surface().device_pixel_ratio());
    plot_entry(plot).draw(w.state(), w.view(), nullptr, ref);
    return ref.image();
}

// Pixels that differ between two pictures of the same size.
std::vector<QPoint> changed(const QImage& before, const QImage& after) {
    std::vector<QPoint> out;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                out.emplace_back(x, y);
    return out;
}

// A verdict message printed at (4500, 100): the picture changed only in a line of text that
// starts there, with letters in the foreground colour (their edges may be blended), and the
// point itself in `point` when given.
void expect_message_only(const QImage& before, const QtSurface& g, const QRgb* point) {
    const QImage& after = g.image();
    const QPoint at     = g.device_pixel(4500, 100);
    const QRgb fg       = QtSurface::to_qrgb(g.foreground());
    const auto diff     = changed(before, after);
    ASSERT_GT(diff.size(), 50u);
    long letters = 0;
    for (const QPoint p : diff) {
        EXPECT_GE(p.x(), at.x());
        EXPECT_GE(p.y(), at.y());
        EXPECT_LT(p.y(), at.y() + 40);
        letters += after.pixel(p) == fg;
    }
    EXPECT_GT(letters, 20);
    if (point) {
        EXPECT_EQ(after.pixel(at), *point);
    }
}

TEST_F(WindowTest, StartAndStopButtons) {
    auto w = open_window();
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 1);
    QTest::mouseClick(w->Command2, Qt::LeftButton);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->Text6->text(), "計算終了");
    // Starting again resumes from where the run stood.
    w->timer1_timer();
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->state().nt, 1);
}

TEST_F(WindowTest, DefaultRunStopsItselfOnItsFourthTick) {
    auto w = open_window();
    w->Command1->click();
    const char* times[] = {"0.01", "0.02", "0.03"};
    for (const char* t : times) {
        w->timer1_timer();
        EXPECT_TRUE(w->Timer1->isActive());
        EXPECT_EQ(w->Text6->text(), t);
    }
    const double u_before = w->state().u(20, 30);
    w->timer1_timer(); // the step limit is passed: one more step, uncounted
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->Text6->text(), "0.03");
    EXPECT_EQ(w->state().nt, 3);
    EXPECT_NE(w->state().u(20, 30), u_before); // computed all the same
    // Every further start computes one uncounted step and stops again.
    w->Command1->click();
    w->timer1_timer();
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->Text6->text(), "0.03");
    // The figures panel records the counted steps only.
    EXPECT_EQ(w->dockFigures->run_record().steps(), 3u);
}

TEST_F(WindowTest, StepLimitZeroCountsOneStepThenStops) {
    options::WindowOptions start;
    start.prm.nstep = 0;
    const auto w    = std::make_unique<frmMain>(start, recording_seams(rec));
    w->Command1->click();
    w->timer1_timer();
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Text6->text(), "0.01");
    w->timer1_timer();
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->state().nt, 1);
    EXPECT_EQ(w->state().t, 0.01);
}

TEST_F(WindowTest, DefaultRunOnTheEventLoopStopsAfterFourTicks) {
    auto w = open_window();
    w->show();
    w->Command1->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->Timer1->isActive(), 30000);
    EXPECT_EQ(w->ticks(), 4);
    EXPECT_EQ(w->Text6->text(), "0.03");
}

TEST_F(WindowTest, RunFieldsAreReadAtLoadOnly) {
    auto w                                           = open_window();
    const std::pair<QLineEdit*, const char*> edits[] = {{w->Text1, "31"}, {w->Text2, "21"},
                                                        {w->Text3, "1"},  {w->Text4, "0.5"},
                                                        {w->Text5, "50"}, {w->Text7, "1.3"}};
    for (const auto& [field, text] : edits)
        field->setText(text);
    const double x21 = w->state().x(2, 1);
    w->Command1->click();
    for (int k = 0; k < 4; ++k)
        w->timer1_timer();
    const State& s = w->state();
    EXPECT_EQ(s.nx, 61);
    EXPECT_EQ(s.ny, 41);
    EXPECT_EQ(s.rei, 0.01);
    EXPECT_EQ(s.dt, 0.01);
    EXPECT_EQ(s.nstep, 2);
    EXPECT_EQ(s.x(2, 1), x21);
    EXPECT_FALSE(w->Timer1->isActive()); // the default step limit still ends the run
    EXPECT_EQ(w->Text6->text(), "0.03");
    // A new start shows and uses the defaults again.
    auto again = open_window();
    EXPECT_EQ(again->Text3->text(), "100");
    EXPECT_EQ(again->state().rei, 0.01);
}

TEST_F(WindowTest, ViewFieldsAreReadAtEveryRedraw) {
    auto w = open_window();
    w->timer1_timer();
    const double scl = w->view().scl;
    w->Text8->setText("2");
    w->Text9->setText("1000");
    w->timer1_timer();
    EXPECT_NEAR(w->view().scl, scl * 2 / 4.5, 1e-9 * scl);
    EXPECT_NEAR(w->view().xoff, 1000, 1e-6);
}

TEST_F(WindowTest, OptionChosenPicksTheNextPlot) {
    auto w = open_window();
    w->Command1->click();
    w->timer1_timer();
    EXPECT_EQ(w->surface().image(), plotted(*w, Plot::vectors));
    QTest::mouseClick(w->Option2, Qt::LeftButton);
    EXPECT_TRUE(w->Option2->isChecked());
    EXPECT_FALSE(w->Option1->isChecked());
    w->timer1_timer();
    EXPECT_EQ(w->surface().image(), plotted(*w, Plot::isobars));
    QTest::mouseClick(w->Option1, Qt::LeftButton);
    w->timer1_timer();
    EXPECT_EQ(w->surface().image(), plotted(*w, Plot::vectors));
}

// The vector plot paints its arrows in the colours of the scale, many of them, and nothing
// else but the outline.
TEST_F(WindowTest, VectorPlotShowsTheScaleColours) {
    auto w = open_window();
    for (int k = 0; k < 3; ++k) // the first step leaves the interior at rest
        w->timer1_timer();
    std::map<QRgb, int> scale; // colour → index 0..250
    for (int k = 0; k <= 250; ++k)
        scale.emplace(QtSurface::to_qrgb(Colour(w->view().col[std::size_t(k)])), k);
    const QImage& img = w->surface().image();
    const QRgb fg     = QtSurface::to_qrgb(w->surface().foreground());
    const QRgb bg     = QtSurface::to_qrgb(w->surface().background());
    std::set<int> seen;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (c == fg || c == bg)
                continue;
            const auto it = scale.find(c);
            ASSERT_NE(it, scale.end()) << "pixel (" << x << ", " << y << ")";
            seen.insert(it->second);
        }
    EXPECT_GT(seen.size(), 40u);
}

TEST_F(WindowTest, OverflowStopsTheRunAndSaysSo) {
    auto w = open_window();
    w->Command1->click();
    w->timer1_timer();
    w->state().u(20, 30) = 1e6; // a blown-up node: the step's RMS change exceeds 10
    const QImage before  = w->surface().image().copy();
    w->timer1_timer();
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->Text6->text(), "0.02");
    // Only the message is drawn, over the picture, in the foreground colour, from (4500, 100).
    expect_message_only(before, w->surface(), nullptr);
}

TEST_F(WindowTest, ConvergedRunSaysSoAndGoesOn) {
    auto w   = open_window();
    State& s = w->state();
    s.nstep  = 1000000;
    for (int k = 0; k < 5; ++k)
        advance(s);
    // With a vanishing time step the field stops changing within a few hundred steps; step it
    // until the next step is the first to converge.
    s.dt       = 1e-9;
    double err = 1;
    for (int k = 0;; ++k) {
        ASSERT_LT(k, 5000) << "the field never settled";
        if (err < 3e-5) {
            auto probe = std::make_unique<State>(s);
            if (advance(*probe).verdict == Verdict::converged)
                break;
        }
        err = advance(s).err;
    }
    w->Command1->click();
    const QImage before = w->surface().image().copy();
    w->timer1_timer();
    EXPECT_TRUE(w->Timer1->isActive()); // a converged run is not stopped
    // The point (4500, 100) takes col(200), and the message is printed from there.
    const QRgb c200 = QtSurface::to_qrgb(Colour(std::lround(w->view().col[200])));
    EXPECT_EQ(c200, qRgb(255, 191, 0));
    expect_message_only(before, w->surface(), &c200);
}

TEST_F(WindowTest, ExitButtonEndsTheProgramAtOnce) {
    auto w = open_window();
    w->Command1->click();
    QTest::mouseClick(w->Command3, Qt::LeftButton);
    EXPECT_EQ(rec.ended, 1);
    EXPECT_FALSE(w->Timer1->isActive());
}

} // namespace
} // namespace viruraz::testing
