// The figures panel's chart of a run longer than the steps its record holds: the whole run comes
// from the thinned history, from the first step to the last, in a bounded number of points; the
// last 50 time units from the steps held.
#include "app/figures_panel.hpp"
#include "common/flow_state.hpp"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLineSeries>
#include <gtest/gtest.h>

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

} // namespace
} // namespace viruraz::testing
