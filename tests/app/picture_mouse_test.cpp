// The mouse over the drawing area: the wheel zooms about the cursor and a drag pans, both
// through the Scale=, Xo= and Yo= fields; a double-click or Home puts the view back. With the
// figures panel shown, the values under the cursor are the probe's at that point, a click pins
// a probe whose history saves as the batch runner's --probe writes it; and the picture saves
// as a PNG at its size or drawn at another.
#include "app/figures_panel.hpp"
#include "app/picture_box.hpp"
#include "common/process.hpp"
#include "common/text.hpp"
#include "window_fixture.hpp"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <fstream>
#include <sstream>

namespace viruraz::testing {
namespace {

class PictureMouse : public WindowTest {
protected:
    struct View3 {
        std::string scale, xo, yo;
        bool operator==(const View3&) const = default;
    };
    static View3 fields(const frmMain& w) {
        return {w.Text8->text().toStdString(), w.Text9->text().toStdString(),
                w.Text10->text().toStdString()};
    }
    static void wheel(frmMain& w, QPointF pixel, int delta) {
        QWheelEvent e(pixel, w.Picture1->mapToGlobal(pixel), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.Picture1, &e);
    }
    static void mouse(frmMain& w, QEvent::Type type, QPointF pixel, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, pixel, w.Picture1->mapToGlobal(pixel), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w.Picture1, &e);
    }
    // Steps at one a tick, driven here.
    static void steps(frmMain& w, int n) {
        for (int k = 0; k < n; ++k)
            w.timer1_timer();
    }
};

TEST_F(PictureMouse, WheelZoomsAboutTheCursorAndDragPans) {
    auto w            = open_window();
    const QImage grid = w->surface().image();

    // One notch up at pixel (200, 150), twips (3000, 2250): Scale 4.5·1.25, and the point
    // under the cursor stays, Xo' = 3000 + 1.25·(3500 − 3000), Yo' = 2250 + 1.25·(4000 − 2250).
    wheel(*w, {200, 150}, 120);
    EXPECT_EQ(fields(*w), (View3{"5.625", "3625", "4438"}));
    EXPECT_NE(w->surface().image(), grid) << "the grid at rest is redrawn at once";
    wheel(*w, {200, 150}, -120); // and back, to the twip
    EXPECT_EQ(fields(*w), (View3{"4.5", "3500", "4000"}));

    // A drag by (30, −20) pixels moves the centre by (450, −300) twips.
    mouse(*w, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    mouse(*w, QEvent::MouseMove, {130, 80}, Qt::LeftButton);
    mouse(*w, QEvent::MouseButtonRelease, {130, 80}, Qt::NoButton);
    EXPECT_EQ(fields(*w), (View3{"4.5", "3950", "3700"}));
    EXPECT_TRUE(w->history().probes().empty()) << "a drag pins nothing";

    // A double-click and Home each put back the view the window started with.
    w->zoom_picture({1000, 1000}, 3);
    mouse(*w, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
    EXPECT_EQ(fields(*w), (View3{"4.5", "3500", "4000"}));
    w->pan_picture({150, 150});
    QTest::keyClick(w->Picture1, Qt::Key_Home);
    EXPECT_EQ(fields(*w), (View3{"4.5", "3500", "4000"}));
    EXPECT_EQ(w->surface().image(), grid);
}

TEST_F(PictureMouse, ViewTypedAndViewOfTheMouseAgree) {
    auto w = open_window();
    steps(*w, 3);
    // The fields as typed are where the mouse starts from.
    w->Text8->setText(QStringLiteral("2"));
    w->Text9->setText(QStringLiteral("1000"));
    w->zoom_picture({1000, 4000}, 1);
    EXPECT_EQ(fields(*w), (View3{"2.5", "1000", "4000"}));
    // A Scale of 0 draws every node on one point: nothing to zoom about, the fields stay.
    w->Text8->setText(QStringLiteral("0"));
    w->zoom_picture({1000, 4000}, 1);
    EXPECT_EQ(w->Text8->text(), QStringLiteral("0"));
}

// The values under the cursor are the probe's there; outside the flow the line says where.
TEST_F(PictureMouse, ValuesUnderTheCursorWithThePanelShown) {
    auto w = open_window();
    steps(*w, 5);
    w->hover_picture({3500 + 2 * 1507.5, 4000}); // about x = 2, y = 0 at Scale 4.5
    EXPECT_TRUE(w->dockFigures->lblCursor->text().isEmpty()) << "the panel is hidden";
    w->show_figures(true);

    const auto c = w->values_at({5000, 3700});
    ASSERT_TRUE(c && c->value);
    const auto pr = make_probe(w->state(), c->x, c->y);
    ASSERT_TRUE(pr.ok());
    const ProbeValue want = probe(w->state(), *pr);
    EXPECT_EQ(c->value->u, want.u);
    EXPECT_EQ(c->value->v, want.v);
    EXPECT_EQ(c->value->p, want.p);
    w->hover_picture({5000, 3700});
    const QString text = w->dockFigures->lblCursor->text();
    EXPECT_TRUE(text.contains(QStringLiteral("u = ") + QString::number(want.u, 'g', 4)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ω = "))) << text.toStdString();

    w->hover_picture({3500, 4000}); // the cylinder's centre
    EXPECT_TRUE(w->dockFigures->lblCursor->text().contains(QStringLiteral("inside the cylinder")));
    w->hover_picture({0, 0}); // the grid reaches beyond the drawing area at Scale 4.5
    w->Text8->setText(QStringLiteral("1"));
    w->hover_picture({0, 0});
    EXPECT_TRUE(w->dockFigures->lblCursor->text().contains(QStringLiteral("beyond the grid")));
    w->leave_picture();
    EXPECT_TRUE(w->dockFigures->lblCursor->text().isEmpty());
}

// A probe pinned before the first step has, in the saved history, the columns the batch
// runner's --probe writes at its point, to the bit; the chart draws its v.
TEST_F(PictureMouse, PinnedProbeSavesAsTheBatchRunnersProbe) {
    auto w = open_window();
    w->pin_probe({5000, 3700});
    EXPECT_TRUE(w->history().probes().empty()) << "a click without the panel pins nothing";
    w->show_figures(true);
    w->pin_probe({5000, 3700});
    ASSERT_EQ(w->history().probes().size(), 1u);
    const Probe pinned = w->history().probes().front();
    EXPECT_TRUE(w->dockFigures->btnUnpin->isEnabled());
    constexpr int kSteps = 20;
    w->change_step_limit(kSteps);
    steps(*w, kSteps);

    rec.file_name = QString::fromStdString((config / "window.csv").string());
    w->save_history();
    ASSERT_TRUE(rec.messages.empty()) << rec.messages.front().text.toStdString();
    const std::string batch_csv = (config / "batch.csv").string();
    const std::string point     = pinned.name.substr(1, pinned.name.find("_y") - 1) + ","
                              + pinned.name.substr(pinned.name.find("_y") + 2);
    const Finished f = run_program(
        VIRURAZ_BATCH,
        {"--steps", std::to_string(kSteps), "--probe", point, "--history", batch_csv, "--quiet"},
        {}, {}, std::chrono::seconds(120));
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(read_bytes(config / "window.csv"), read_bytes(batch_csv));

    w->dockFigures->refresh();
    const auto series = w->dockFigures->chart->chart()->series();
    ASSERT_EQ(series.size(), 3); // Cd, Cl and the probe's v
    EXPECT_EQ(static_cast<QLineSeries*>(series.back())->count(), kSteps);

    w->dockFigures->btnUnpin->click();
    EXPECT_TRUE(w->history().probes().empty());
    EXPECT_FALSE(w->dockFigures->btnUnpin->isEnabled());
}

TEST_F(PictureMouse, PictureSavedAtItsSizeOrDrawnAtAnother) {
    auto w = open_window();
    steps(*w, 2);
    const QImage shown = w->surface().image();
    struct Case {
        int width; // as the width dialog answers; 0: cancelled
        int want_width, want_height;
    };
    const Case cases[] = {
        {shown.width(), shown.width(), shown.height()},
        {2 * shown.width(), 2 * shown.width(), 2 * shown.height()},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const auto path   = config / ("picture" + std::to_string(c.width) + ".png");
        rec.file_name     = QString::fromStdString(path.string());
        rec.picture_width = c.width;
        w->save_picture();
        if (c.width == 0) {
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        QImage saved(QString::fromStdString(path.string()));
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(saved.width(), c.want_width);
        EXPECT_EQ(saved.height(), c.want_height);
        if (c.width == shown.width()) {
            EXPECT_EQ(saved.convertToFormat(shown.format()), shown);
        }
    }
    EXPECT_TRUE(rec.messages.empty());
    // A folder that does not exist: the message names the file, and nothing is written.
    rec.file_name     = QString::fromStdString((config / "no-such-folder" / "p.png").string());
    rec.picture_width = shown.width();
    w->save_picture();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_TRUE(rec.messages[0].text.contains(QStringLiteral("p.png")))
        << rec.messages[0].text.toStdString();
}

// The dye plot in the window: chosen in the panel, its particles are carried from the next step
// on and drawn as the batch runner draws them; the colour bar, asked for, is drawn inside the
// picture at its right, and only then.
TEST_F(PictureMouse, DyeAndColourBarInTheWindow) {
    auto w = open_window();
    w->change_step_limit(40);
    w->choose_plot(Plot::dye);
    steps(*w, 30);
    const QImage dye = w->surface().image();
    {
        auto twin = open_window();
        twin->change_step_limit(40);
        twin->choose_plot(Plot::dye);
        steps(*twin, 30);
        EXPECT_EQ(twin->surface().image(), dye) << "the window's dye is the same run to run";
    }
    w->mnuViewColourBar->trigger(); // at rest: redrawn at once
    const QImage with_bar = w->surface().image();
    ASSERT_EQ(with_bar.size(), dye.size());
    // The bar changes only the right of the picture.
    const int right = int(with_bar.width() * (9615.0 - 1900) / 9615);
    for (int y = 0; y < dye.height(); y += 3)
        for (int x = 0; x < right; x += 3)
            ASSERT_EQ(with_bar.pixel(x, y), dye.pixel(x, y)) << x << "," << y;
    EXPECT_NE(with_bar, dye);
    w->mnuViewColourBar->trigger();
    EXPECT_EQ(w->surface().image(), dye);
}

// With the steps on the worker's thread, each frame's dye is handed over with its flow: the
// picture after the same steps is the one the window draws at one step a tick.
TEST_F(PictureMouse, DyeOfTheWorkersFramesIsTheRunsOwn) {
    auto ticked = open_window();
    ticked->change_step_limit(40);
    ticked->choose_plot(Plot::dye);
    steps(*ticked, 12);

    auto worked = open_window();
    worked->change_step_limit(40);
    worked->choose_plot(Plot::dye);
    worked->set_steps_per_frame(4);
    for (int k = 0; k < 12; ++k) {
        worked->one_step();
        QTRY_VERIFY_WITH_TIMEOUT(!worked->running(), 60000); // the step's frame drawn
    }
    EXPECT_EQ(worked->state().nt, 12);
    EXPECT_EQ(worked->surface().image(), ticked->surface().image());
}

} // namespace
} // namespace viruraz::testing
