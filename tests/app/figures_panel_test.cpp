// The figures panel's chart: a run longer than the steps its record holds comes whole from the
// thinned history, from the first step to the last, in a bounded number of points, and its last
// 50 time units from the steps held; the axes never ask for more than a few dozen ticks, however
// narrow or far out the range they are given.
#include "app/figures_panel.hpp"
#include "common/flow_state.hpp"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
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

// The most ticks an axis of the chart was asked for at any moment: after every change of its
// range, tick type, interval or count, the ticks its state then stands for.
class TickWatch {
public:
    explicit TickWatch(QValueAxis* axis) : axis_(axis) {
        const auto look = [this] { most_ = std::max(most_, asked()); };
        QObject::connect(axis, &QValueAxis::rangeChanged, axis, look);
        QObject::connect(axis, &QValueAxis::tickTypeChanged, axis, look);
        QObject::connect(axis, &QValueAxis::tickIntervalChanged, axis, look);
        QObject::connect(axis, &QValueAxis::tickAnchorChanged, axis, look);
        QObject::connect(axis, &QValueAxis::tickCountChanged, axis, look);
    }
    double most() const { return most_; }

private:
    double asked() const {
        if (axis_->tickType() == QValueAxis::TicksFixed)
            return axis_->tickCount();
        const double span = axis_->max() - axis_->min();
        return axis_->tickInterval() > 0 ? span / axis_->tickInterval() + 1 : INFINITY;
    }
    QValueAxis* axis_;
    double most_ = 0;
};

// A chart redrawn after the first step sees a range a few nanounits wide; the next redraw, some
// steps on, must not meet that range's tick interval with its own wider range.
TEST(FiguresPanel, AxesAskForAFewDozenTicksAtMost) {
    struct Case {
        const char* name;
        double t0;       // time of the first step
        double pressure; // scale of the wall pressure, so of Cd and Cl
    };
    const Case cases[] = {
        {"the first step of a run", 0, 1}, {"a run read back at t = 300", 300, 1},
        {"a run far on in time", 1e7, 1},  {"forces far beyond the usual", 0, 1e20},
        {"forces near zero", 0, 1e-20},
    };
    constexpr double kMostTicks = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = grid_state();
        lay_flow(*s, [&](double x, double y) { return Flow{0, 0, -c.pressure * (x + 0.2 * y)}; });
        FiguresPanel panel(nullptr);
        panel.reset(*s);
        const auto axes = panel.chart->chart()->axes();
        ASSERT_EQ(axes.size(), 2);
        TickWatch t_axis(static_cast<QValueAxis*>(axes[0]));
        TickWatch c_axis(static_cast<QValueAxis*>(axes[1]));
        const auto steps = [&](int from, int to) {
            for (int k = from; k <= to; ++k) {
                s->nt = k;
                s->t  = c.t0 + k * s->dt;
                panel.record(*s, false);
            }
            panel.refresh();
        };
        steps(1, 1);
        steps(2, 11);
        steps(12, 500);
        EXPECT_LE(t_axis.most(), kMostTicks);
        EXPECT_LE(c_axis.most(), kMostTicks);
    }
}

} // namespace
} // namespace viruraz::testing
