// The figures panel's chart of a run longer than the steps its record holds: the whole run comes
// from the thinned history, from the first step to the last, in a bounded number of points; the
// last 50 time units from the steps held. And a run charted from its first step.
#include "app/figures_panel.hpp"
#include "common/flow_state.hpp"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLineSeries>
#include <QValueAxis>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace viruraz::testing {
namespace {

TEST(FiguresPanel, ChartOfARunLongerThanTheRecordHolds) {
    Params prm;
    prm.nx = 21; // few rays keep the long run quick
    auto s = grid_state(prm);
    lay_flow(*s, [](double x, double y) { return Flow{0, 0, -x - 0.2 * y}; });
    FiguresPanel panel(nullptr);
    panel.reset(*s);
    const int n = int((RunRecord::kStretchBlocks * 9 / 8 + 2) * RunRecord::kBlock);
    for (int k = 1; k <= n; ++k) {
        s->nt = k;
        s->t  = k * s->dt;
        panel.record(*s, false);
    }
    ASSERT_GT(panel.run_record().first_step(), 0u);

    const auto drawn = [&](int span) {
        panel.cboSpan->setCurrentIndex(span);
        panel.refresh();
        const auto series = panel.chart->chart()->series();
        EXPECT_EQ(series.size(), 2);
        return static_cast<QLineSeries*>(series.front())->points();
    };
    const QList<QPointF> whole = drawn(0);
    ASSERT_FALSE(whole.isEmpty());
    EXPECT_LE(whole.size(), 2 * 2000 + 2);
    EXPECT_DOUBLE_EQ(whole.front().x(), s->dt);
    EXPECT_DOUBLE_EQ(whole.back().x(), n * s->dt);
    const QList<QPointF> recent = drawn(1);
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_GE(recent.front().x(), n * s->dt - FiguresPanel::kRecentSpan - 1e-9);
    EXPECT_DOUBLE_EQ(recent.back().x(), n * s->dt);
}

// A run charted from its first step: the time axis spans 1e-9 at that step, then the run's four
// time units. Each redraw must give the axis the tick interval of its own range; the first one's
// (2e-10) against four time units would lay out billions of ticks and the window would hang.
TEST(FiguresPanel, ChartFollowsARunFromItsFirstStep) {
    // Faulty, the second redraw does not return: fail after a minute instead of hanging.
    std::signal(SIGALRM, [](int) {
        constexpr char said[]         = "the chart's redraw did not return\n";
        [[maybe_unused]] const auto n = write(STDERR_FILENO, said, sizeof said - 1);
        std::_Exit(1);
    });
    alarm(60);
    auto s = grid_state();
    lay_flow(*s, [](double x, double y) { return Flow{0, 0, -x - 0.2 * y}; });
    FiguresPanel panel(nullptr);
    panel.show();
    panel.reset(*s);
    for (int k = 1; k <= 400; ++k) {
        s->nt = k;
        s->t  = k * s->dt;
        panel.record(*s, false);
        if (k == 1 || k == 400)
            panel.refresh();
    }
    alarm(0);
    const auto axes = panel.chart->chart()->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    const auto* t = qobject_cast<const QValueAxis*>(axes.front());
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->min(), s->dt);
    EXPECT_DOUBLE_EQ(t->max(), 400 * s->dt);
    EXPECT_EQ(t->tickType(), QValueAxis::TicksDynamic);
    EXPECT_DOUBLE_EQ(t->tickInterval(), 1); // a round step: 3.99 time units in about five
}

} // namespace
} // namespace viruraz::testing
