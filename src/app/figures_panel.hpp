// The figures panel: a dock on the right of the main window with the plot choice, a live chart
// of Cd and Cl against t (the whole run or its last 50 time units) and the figures the batch
// runner prints at the end of a run, read from the run's record by the same measurements.
#pragma once

#include "analysis/figures.hpp"
#include "analysis/record.hpp"
#include "display/plots.hpp"
#include "run/steps.hpp"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

class QChartView;
class QLineSeries;
class QValueAxis;

namespace viruraz {

// Watches the run's steps: each counted step goes into the record.
class FiguresPanel final : public QDockWidget, public run::RunObserver {
public:
    static constexpr double kRecentSpan = 50;  // time units of the chart's "last 50" span
    static constexpr int kRedrawMs      = 50;  // the chart is redrawn at most 20 times a second
    static constexpr int kFiguresMs     = 250; // the figures are recomputed at most 4 times

    explicit FiguresPanel(QWidget* parent);
    ~FiguresPanel() override;

    // A new record for the run of s (after the set-up and after a result file is read).
    void reset(const State& s);
    // Records the state after a step, and whether the step converged.
    void record(const State& s, bool converged);
    // A counted step of the run, recorded; one past the window's step limit is not.
    run::StepAction on_step(const State& s, const run::StepRecord& r) override;
    // Redraws the chart and recomputes the figures now.
    void refresh();

    const RunRecord& run_record() const { return *record_; }
    // The figures of the run so far, and the line the batch runner ends with; empty before a
    // step.
    const Figures& figures() const { return figures_; }
    std::string figures_line() const;
    QString figures_text() const;

    // The plot choice; choosing one calls the callback given (the window's options follow).
    void set_plot(Plot plot);
    Plot plot() const;
    void on_plot_chosen(std::function<void(Plot)> f) { plot_chosen_ = std::move(f); }
    // 新しい計算 pressed: the callback given sets up a new run from the window's fields.
    void on_new_run(std::function<void()> f) { new_run_ = std::move(f); }

    QPushButton* cmdNewRun; // 新しい計算
    QComboBox* cboPlot;     // vectors, isobars, vorticity
    QComboBox* cboSpan;     // whole run, last 50
    QChartView* chart;
    QLabel* lblFigures;

private:
    void redraw_chart();
    void thinned_chart(QList<QPointF>& cd, QList<QPointF>& cl, double& lo, double& hi) const;
    void recompute_figures();
    void tick();

    std::unique_ptr<RunRecord> record_;
    Figures figures_;
    bool converged_     = false;
    bool chart_dirty_   = false;
    bool figures_dirty_ = false;
    QTimer* timer_;
    QElapsedTimer since_figures_;
    QLineSeries *cd_, *cl_;
    QValueAxis *axis_t_, *axis_c_;
    std::function<void(Plot)> plot_chosen_;
    std::function<void()> new_run_;
};

} // namespace viruraz
