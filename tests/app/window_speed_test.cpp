// The window at more than one step per frame: the steps on the worker thread, drawn a frame at a
// time; stopping, saving and closing at a step boundary; pausing, one step and resuming from
// the panel and the keys; Re and the step limit changed while the run goes. Every state the
// window ends with is checked bit for bit against the same steps computed in order, and a saved
// field against the batch runner's file of as many steps.
#include "app/figures_panel.hpp"
#include "app/picture_box.hpp"
#include "common/process.hpp"
#include "common/same_flow.hpp"
#include "common/text.hpp"
#include "display/display.hpp"
#include "resultfile/resultfile.hpp"
#include "run/run.hpp"
#include "solver/solver.hpp"
#include "solver/start.hpp"
#include "window_fixture.hpp"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace viruraz::testing {
namespace {

constexpr int kWaitMs = 120000; // for a run to reach a point: generous for a sanitized build

class WindowSpeed : public WindowTest {
protected:
    // A window at `pace` steps per frame with the step limit nstep.
    std::unique_ptr<frmMain> open_at(int pace, int nstep) {
        options::WindowOptions start;
        start.steps_per_frame = pace;
        start.prm.nstep       = nstep;
        return std::make_unique<frmMain>(start, recording_seams(rec));
    }

    // The batch runner's field after `steps` default steps.
    std::string batch_field(int steps) const {
        const auto file  = dir / ("batch-" + std::to_string(steps) + ".txt");
        const Finished f = run_program(
            VIRURAZ_BATCH, {"--steps", std::to_string(steps), "--save", file.string(), "--quiet"},
            {}, {}, std::chrono::seconds(300));
        EXPECT_EQ(f.status, 0) << f.err;
        return read_bytes(file);
    }

    // The field the window holds, as its Save As writes it.
    std::string saved(const frmMain& w, const char* name) const {
        const auto file = dir / name;
        EXPECT_FALSE(write_result(w.state(), file));
        return read_bytes(file);
    }

    ScratchDir dir;
};

// Re changed to re_after after step k: the default run computed in order.
std::unique_ptr<State> computed(int nt, int k = -1, double re_after = 0) {
    auto s   = start_run(Params{});
    s->nstep = 1000000;
    while (s->nt < nt) {
        if (s->nt == k) {
            s->re  = re_after;
            s->rei = 1 / s->re;
        }
        advance(*s);
    }
    return s;
}

// The window shown and active, so that its keys reach it.
void activate(frmMain& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// The figures panel shown once the run has recorded a few steps: its chart, redrawn with a single
// step and then with more, can ask its time axis for a great many ticks, which these tests are
// not about.
void show_panel(frmMain& w) {
    w.show_figures(true);
    QApplication::processEvents();
}

// Steps the window has drawn or been handed: its ticks and its frames' steps. (While the worker
// runs, the state is the worker's and not to be read here.)
long long steps_seen(const frmMain& w) { return w.ticks() + w.frame_steps(); }

TEST_F(WindowSpeed, WithoutOptionsEveryStepIsATickOnTheWindowsThread) {
    auto w = open_window();
    EXPECT_EQ(w->steps_per_frame(), 1);
    EXPECT_EQ(w->dockFigures->spnStepsPerFrame->value(), 1);
    activate(*w);
    w->Command1->click();
    // The panel is hidden: its keys are not the window's, and the space bar stops nothing.
    QTest::keyClick(w.get(), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!w->Timer1->isActive(), kWaitMs);
    EXPECT_EQ(w->ticks(), 4);
    EXPECT_EQ(w->frames(), 0);
    EXPECT_EQ(w->state().nt, 3);
}

// At auto the steps of a frame are many: the run to its limit is drawn in few frames, each of
// them a whole picture of the flow as it stands after its last step.
TEST_F(WindowSpeed, AutoTakesManyStepsPerRedraw) {
    auto w = open_at(0, 1999);
    w->show();
    w->Command1->click();
    EXPECT_TRUE(w->running());
    EXPECT_FALSE(w->Timer1->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!w->running(), kWaitMs);
    EXPECT_EQ(w->state().nt, 2000);
    EXPECT_EQ(w->ticks(), 0);
    EXPECT_EQ(w->frame_steps(), 2000);
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Optimised, a step is far shorter than a frame: many of them make each frame. Unoptimised
    // or sanitized, one step can outlast a frame, and frames go by without a step.
    EXPECT_GE(w->frame_steps(), 5 * w->frames());
#endif
    EXPECT_EQ(w->Text6->text(), QString::fromStdString(time_text(w->state().t)));
    EXPECT_TRUE(w->dockFigures->lblRun->text().startsWith("step limit reached"))
        << w->dockFigures->lblRun->text().toStdString();
    expect_same_flow(w->state(), *computed(2000));
    // The picture is the vector plot of the last step.
    QtSurface ref(w->surface().device_pixel_ratio());
    View v;
    set_color(v);
    fit_and_draw(w->state(), Plot::vectors, ViewParams{}, v, ref);
    EXPECT_EQ(w->surface().image(), ref.image());
}

// The same run in the window at auto and in the batch runner: the same file, byte for byte.
TEST_F(WindowSpeed, AutoRunSavesTheBatchRunnersField) {
    auto w = open_at(0, 299);
    w->Command1->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->running(), kWaitMs);
    ASSERT_EQ(w->state().nt, 300);
    rec.file_name = QString::fromStdString((dir / "window.txt").string());
    w->file_save_as();
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(read_bytes(dir / "window.txt"), batch_field(300));
}

// Stopping, saving and closing while the worker runs stop the run between two steps: the field
// the window holds then is the batch runner's after as many steps.
TEST_F(WindowSpeed, StopSaveAsAndCloseHoldTheRunAtAStepBoundary) {
    struct Case {
        const char* name;
        std::function<std::string(frmMain&)> act; // returns the field kept
    };
    const Case cases[] = {
        {"stop",
         [this](frmMain& w) {
             w.Command2->click();
             EXPECT_EQ(w.Text6->text(), "計算終了");
             return saved(w, "stopped.txt");
         }},
        {"Save As",
         [this](frmMain& w) {
             rec.file_name = QString::fromStdString((dir / "saved.txt").string());
             w.file_save_as();
             return read_bytes(dir / "saved.txt");
         }},
        {"close",
         [this](frmMain& w) {
             w.close();
             return saved(w, "closed.txt");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = open_at(0, 1000000);
        w->show();
        w->Command1->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->frames() >= 3, kWaitMs);
        const std::string field = c.act(*w);
        EXPECT_FALSE(w->running());
        QTest::qWait(100); // the run stays stopped
        EXPECT_FALSE(w->running());
        const int nt = w->state().nt;
        ASSERT_GT(nt, 0);
        EXPECT_EQ(w->frame_steps(), nt); // the last frame, drawn, is the field kept
        EXPECT_EQ(w->shown_state().t, w->state().t);
        EXPECT_EQ(field, batch_field(nt));
    }
}

// The space bar pauses and resumes, the right arrow computes one step of a paused run; at one
// step per tick and at auto alike.
TEST_F(WindowSpeed, PauseOneStepAndResume) {
    for (const int pace : {1, 0}) {
        SCOPED_TRACE(pace);
        auto w = open_at(pace, 1000000);
        activate(*w);
        w->Command1->click();
        QTRY_VERIFY_WITH_TIMEOUT(steps_seen(*w) >= 3, kWaitMs);
        show_panel(*w); // its keys with it
        QTest::keyClick(w.get(), Qt::Key_Space);
        EXPECT_FALSE(w->running());
        EXPECT_EQ(w->dockFigures->btnPause->text(), "Resume");
        const int paused_at = w->state().nt;
        EXPECT_EQ(w->Text6->text(), QString::fromStdString(time_text(w->state().t)));
        QTest::qWait(50);
        EXPECT_EQ(w->state().nt, paused_at); // it stays paused

        for (int k = 1; k <= 2; ++k) {
            QTest::keyClick(w.get(), Qt::Key_Right);
            QTRY_VERIFY_WITH_TIMEOUT(!w->running() && w->state().nt == paused_at + k, kWaitMs);
            QTRY_COMPARE_WITH_TIMEOUT(w->Text6->text(),
                                      QString::fromStdString(time_text(w->state().t)), kWaitMs);
        }
        QTest::keyClick(w.get(), Qt::Key_Space);
        EXPECT_TRUE(w->running());
        EXPECT_EQ(w->dockFigures->btnPause->text(), "Pause");
        const long long seen = steps_seen(*w);
        QTRY_VERIFY_WITH_TIMEOUT(steps_seen(*w) > seen, kWaitMs);
        w->dockFigures->btnPause->click();
        EXPECT_FALSE(w->running());
        EXPECT_TRUE(w->dockFigures->lblRun->text().startsWith("paused"));
        expect_same_flow(w->state(), *computed(w->state().nt));
    }
}

// A step of the worker with the overflow verdict ends the run and prints the message over the
// picture the last frame left, as the tick does, drawn by the frames' painter.
TEST_F(WindowSpeed, OverflowAtAutoEndsTheRunWithItsMessage) {
    auto w = open_at(0, 1000000);
    w->show();
    w->one_step();
    QTRY_VERIFY_WITH_TIMEOUT(!w->running(), kWaitMs);
    ASSERT_EQ(w->state().nt, 1);
    const QImage before  = w->surface().image().copy();
    w->state().u(20, 30) = 1e6; // a blown-up node: the step's RMS change exceeds 10
    w->Command1->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->running(), kWaitMs);
    EXPECT_EQ(w->state().nt, 2);
    EXPECT_TRUE(w->dockFigures->lblRun->text().startsWith("stopped by overflow"))
        << w->dockFigures->lblRun->text().toStdString();
    // Only the message changed the picture: a line of text from (4500, 100).
    const QImage& after = w->surface().image();
    const QPoint at     = w->surface().device_pixel(4500, 100);
    long changed        = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y)) {
                ++changed;
                EXPECT_TRUE(x >= at.x() && y >= at.y() && y < at.y() + 40) << x << ", " << y;
            }
    EXPECT_GT(changed, 50);
}

// Re typed into the panel while the run goes: the next step has the new viscosity, the run
// record marks the change, the chart draws it and the figures begin a new stretch.
TEST_F(WindowSpeed, ReChangedLiveTakesEffectAtTheNextStep) {
    for (const int pace : {1, 0}) {
        SCOPED_TRACE(pace);
        auto w = open_at(pace, 1000000);
        activate(*w);
        w->Command1->click();
        QTRY_VERIFY_WITH_TIMEOUT(steps_seen(*w) >= 20, kWaitMs);
        show_panel(*w);
        QLineEdit* re = w->dockFigures->txtRe;
        re->setFocus();
        re->selectAll();
        QTest::keyClicks(re, "150");
        QTest::keyClick(re, Qt::Key_Return);
        EXPECT_EQ(w->Text3->text(), "150");
        // Past the first whole block after the change (a frame at auto may be ahead of those
        // drawn by a hundred steps).
        const long long typed_at = steps_seen(*w);
        QTRY_VERIFY_WITH_TIMEOUT(steps_seen(*w) >= typed_at + 300, kWaitMs);
        w->command2_click();
        const State& s = w->state();
        EXPECT_EQ(s.re, 150);
        EXPECT_EQ(s.rei, 1.0 / 150);

        const RunRecord& record = w->dockFigures->run_record();
        ASSERT_EQ(record.re_changes().size(), 1u);
        const RunRecord::ReChange change = record.re_changes()[0];
        EXPECT_EQ(change.re, 150);
        const int k = int(std::lround(change.t / s.dt)); // the last step at Re 100
        EXPECT_GE(k, 20);
        expect_same_flow(s, *computed(s.nt, k, 150));
        // The figures' stretch begins with the first block after the change.
        const std::size_t B = RunRecord::kBlock;
        EXPECT_EQ(record.since_block(), (std::size_t(k) + B - 1) / B);
        EXPECT_GT(record.stretch_steps(), 0u);
        w->dockFigures->refresh();
        const QString figures = w->dockFigures->lblFigures->text();
        EXPECT_TRUE(figures.startsWith("Figures since t = ")) << figures.toStdString();
        EXPECT_TRUE(figures.contains("Re changed to 150 at t = ")) << figures.toStdString();
        int marks = 0;
        for (QAbstractSeries* series : w->dockFigures->chart->chart()->series())
            marks += series->name() == "Re changed" && series->isVisible();
        EXPECT_EQ(marks, 1);
    }
}

// The step limit raised in the panel once the run has stopped there: resumed, it goes on to
// the new limit.
TEST_F(WindowSpeed, StepLimitRaisedWithoutRestarting) {
    auto w = open_at(0, 99);
    w->show();
    w->Command1->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->running(), kWaitMs);
    EXPECT_EQ(w->state().nt, 100);
    EXPECT_EQ(w->dockFigures->btnPause->text(), "Resume");
    w->dockFigures->spnStepLimit->setValue(199);
    EXPECT_EQ(w->state().nstep, 199);
    EXPECT_EQ(w->Text5->text(), "199");
    w->dockFigures->btnPause->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->running(), kWaitMs);
    EXPECT_EQ(w->state().nt, 200);
    expect_same_flow(w->state(), *computed(200));
}

// Steps per frame from the command line and from the panel; a run that goes moves between the
// window's ticks and the worker as it is changed, and computes the same steps.
TEST_F(WindowSpeed, StepsPerFrameMovesTheRunBetweenTickAndWorker) {
    struct Case {
        const char* word;
        int pace;
    };
    for (const Case& c : {Case{"auto", 0}, Case{"1", 1}, Case{"25", 25}}) {
        const char* argv[] = {"viruraz", "--steps-per-frame", c.word};
        const auto cl      = options::parse_window_command_line(3, argv);
        ASSERT_TRUE(cl.options) << c.word;
        EXPECT_EQ(cl.options->steps_per_frame, c.pace);
    }

    auto w = open_at(1, 1000000);
    w->show();
    QSpinBox* pace = w->dockFigures->spnStepsPerFrame; // the panel's controls, the panel hidden
    w->Command1->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->ticks() >= 3, kWaitMs);
    pace->setValue(0);
    EXPECT_EQ(pace->text(), "auto");
    EXPECT_EQ(w->steps_per_frame(), 0);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_TRUE(w->running());
    QTRY_VERIFY_WITH_TIMEOUT(w->frames() >= 2, kWaitMs);
    pace->setValue(1);
    EXPECT_TRUE(w->Timer1->isActive());
    const long ticks = w->ticks();
    QTRY_VERIFY_WITH_TIMEOUT(w->ticks() >= ticks + 3, kWaitMs);
    w->Command2->click();
    EXPECT_FALSE(w->running());
    expect_same_flow(w->state(), *computed(w->state().nt));
}

// 新しい計算 while the worker runs: the run stops at a step boundary and one of the grid typed is
// set up, drawn at auto on that grid (the frames' copy of the flow takes the new grid too) and
// computed as the same run set up and stepped in order.
TEST_F(WindowSpeed, NewRunWhileTheWorkerRunsComputesOnTheGridTyped) {
    auto w = open_at(0, 1000000);
    w->show();
    w->Command1->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->frames() >= 2, kWaitMs);
    w->Text1->setText("41");
    w->Text5->setText("149");
    w->new_run();
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_FALSE(w->running());
    EXPECT_EQ(w->state().nx, 41);
    EXPECT_EQ(w->state().nt, 0);
    EXPECT_EQ(w->dockFigures->spnStepLimit->value(), 149);
    w->Command1->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->running(), kWaitMs);

    Params prm;
    prm.nx       = 41;
    auto order   = start_run(prm);
    order->nstep = 1000000;
    while (order->nt < 150)
        advance(*order);
    expect_same_flow(w->state(), *order);
    EXPECT_EQ(w->shown_state().nx, 41);
    QtSurface ref(w->surface().device_pixel_ratio());
    View v;
    set_color(v);
    fit_and_draw(*order, Plot::vectors, ViewParams{}, v, ref);
    EXPECT_EQ(w->surface().image(), ref.image());
}

// Open while the worker runs: the run stops at a step boundary, the checkpoint (of step 30) is
// read into the state, and the run goes on from it to its limit, the steps of the run computed
// in order; the frames count the steps before the Open and those after it.
TEST_F(WindowSpeed, CheckpointOpenedWhileTheWorkerRunsGoesOnFromIt) {
    run::Options opt;
    opt.steps      = 30;
    opt.quiet      = true;
    opt.checkpoint = dir / "run.ck";
    const run::Front quiet{[](const std::string&) {}, stderr, false, ""};
    ASSERT_EQ(run::execute(opt, quiet, nullptr), 0);

    auto w = open_at(2, 299); // two steps a frame, each frame waited for: the run cannot race
    w->show();
    w->Command1->click();
    QTRY_VERIFY_WITH_TIMEOUT(steps_seen(*w) >= 40, kWaitMs);
    rec.file_name = QString::fromStdString((dir / "run.ck").string());
    w->file_open();
    EXPECT_TRUE(rec.messages.empty());
    QTRY_VERIFY_WITH_TIMEOUT(!w->running(), kWaitMs);
    EXPECT_EQ(w->state().nt, 300);
    expect_same_flow(w->state(), *computed(300));
    EXPECT_GT(w->frame_steps(), 300);
    EXPECT_EQ(w->Text6->text(), QString::fromStdString(time_text(w->state().t)));
}

} // namespace
} // namespace viruraz::testing
