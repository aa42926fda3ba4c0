// The figures panel: a dock on the right of the main window with the plot choice, the run's
// controls (steps per frame, pause, one step, Re and the step limit changed while it runs), a
// live chart of Cd and Cl against t (the whole run or its last 50 time units) with a mark at
// every change of Re, and the figures the batch runner prints at the end of a run, read from
// the run's record by the same measurements (since the last change of Re). The steps may be
// recorded on the run's own thread: the record is read and written under a lock.
#pragma once

#include "analysis/figures.hpp"
#include "analysis/record.hpp"
#include "display/plots.hpp"
#include "run/kept_history.hpp"
#include "run/steps.hpp"

#include <QDockWidget>
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QVBoxLayout;

class QChartView;
class QLineSeries;
class QValueAxis;

namespace viruraz {

// What the run's controls ask of the window.
struct SteeringHooks {
    std::function<void(int)> pace;       // steps per frame chosen: 0 for auto
    std::function<void()> pause;         // pause a run that goes, resume one that does not
    std::function<void()> one_step;      // one step, the run paused
    std::function<void(double)> re;      // a Reynolds number for the next steps
    std::function<void(int)> step_limit; // a step limit for the run
};

// Watches the run's steps: each counted step goes into the record. Its words are English here
// and go through the translation loaded (Japanese in the program).
class FiguresPanel final : public QDockWidget, public run::RunObserver {
    Q_OBJECT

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
    // Re was changed to s.re after the last step recorded: the figures begin a new stretch.
    void re_changed(const State& s);
    // Redraws the chart and recomputes the figures now.
    void refresh();

    // The record, to be read while no step is being recorded.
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

    // The values under the cursor over the picture (empty: the cursor is elsewhere).
    void show_cursor(const QString& text);
    // The probes pinned on the picture: the v of each joins the chart, read from the history
    // the window keeps; 消去 unpins them through the callback given.
    void show_probes(const run::KeptHistory* history);
    void probes_changed();
    void on_unpin(std::function<void()> f) { unpin_ = std::move(f); }

    // The run's controls; setting them here calls no hook.
    void on_steering(SteeringHooks hooks) { steering_ = std::move(hooks); }
    void show_steering(int pace, double re, int nstep);
    // Whether the run goes (the pause button says what it does next), and a line on its pace
    // or why it stopped.
    void show_run_state(bool running, const QString& text);

    QPushButton* cmdNewRun;          // 新しい計算
    QComboBox* cboPlot;              // vectors, isobars, vorticity
    QComboBox* cboSpan;              // whole run, last 50
    QSpinBox* spnStepsPerFrame;      // steps per frame, 0 shown as "auto"
    QPushButton *btnPause, *btnStep; // pause or resume; one step
    QLineEdit* txtRe;                // Re of the next steps
    QSpinBox* spnStepLimit;          // the step limit
    QLabel* lblRun;                  // the run's pace, or why it stopped
    QChartView* chart;
    QLabel* lblCursor;     // x, y, u, v, |u|, p, ω under the cursor
    QPushButton* btnUnpin; // unpins every probe
    QLabel* lblFigures;

private:
    void build_steering(QWidget* body, QVBoxLayout* column);
    void enter_re();
    void redraw_chart();
    void thinned_chart(QList<QPointF>& cd, QList<QPointF>& cl, double& lo, double& hi) const;
    void mark_changes(double lo, double hi);
    // The v of each probe over the chart's span of t, widening [lo, hi] to take it in.
    void draw_probes(double t_from, double& lo, double& hi);
    void recompute_figures();
    void tick();

    // What figures_text() says of the stretch the figures were taken over.
    struct Stretch {
        std::size_t steps = 0;                 // steps recorded since the last change of Re
        double t_from     = 0;                 // the time of the first of them
        std::optional<RunRecord::ReChange> re; // the last change of Re
        double last_cd = 0, last_cl = 0;       // the forces of the last step recorded
        bool converged = false;                // the last step converged
        SheddingOptions shedding;              // the record's, for the reasons St is not given
    };

    mutable std::mutex record_mutex_; // guards record_ and the flags below
    double spin_ = 0;                 // the cylinder's surface speed, shown when it turns
    bool kick_   = false;             // the run began with the rotation pulse
    std::unique_ptr<RunRecord> record_;
    bool converged_     = false;
    bool chart_dirty_   = false;
    bool figures_dirty_ = false;
    Figures figures_; // the rest is the window's thread's own
    Stretch stretch_;
    std::vector<double> change_t_;    // times of the changes of Re, for the chart's marks
    std::vector<QLineSeries*> marks_; // one vertical line per change
    SteeringHooks steering_;
    double re_shown_ = 0;
    QTimer* timer_;
    QElapsedTimer since_figures_;
    QLineSeries *cd_, *cl_;
    QValueAxis *axis_t_, *axis_c_;
    std::function<void(Plot)> plot_chosen_;
    std::function<void()> new_run_;
    std::function<void()> unpin_;
    const run::KeptHistory* history_ = nullptr;
    std::vector<QLineSeries*> probe_lines_; // one per probe pinned
};

} // namespace viruraz
