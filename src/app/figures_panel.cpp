// The figures panel: the chart and the figures, both read from the run's record.
#include "app/figures_panel.hpp"

#include "analysis/report.hpp"
#include "options/window_options.hpp"
#include "state/numeric.hpp"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <climits>
#include <cmath>
#include <tuple>

namespace viruraz {

namespace {

constexpr int kMaxPoints = 2000; // points drawn per series; a longer span is thinned evenly

// A round step (1, 2 or 5 times a power of ten) giving about five ticks over span.
double round_step(double span) {
    const double rough = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * power >= rough)
            return m * power;
    return 10 * power;
}

// Sets an axis to [lo, hi] with ticks at round values, about five of them. A value axis lays
// out (max − min)/interval ticks at every change, so the range and the interval change in the
// order that keeps each state in between to a few ticks: a wider interval before its wider
// range, a narrower one after its narrower range. The range is nothing when hi − lo is not a
// finite number greater than 0.
void set_axis(QValueAxis& axis, double lo, double hi) {
    if (!(hi - lo > 0) || !std::isfinite(hi - lo))
        return;
    const double step = round_step(hi - lo);
    if (step >= axis.tickInterval()) {
        axis.setTickInterval(step);
        axis.setRange(lo, hi);
    } else {
        axis.setRange(lo, hi);
        axis.setTickInterval(step);
    }
}

// The least width of an axis's range about values near x: wide enough that its ticks, a fifth
// of it apart, are distinct numbers and distinct labels.
double least_span(double x, double least) { return std::max(least, 1e-6 * std::fabs(x)); }

QString fixed(double x, int digits) { return QString::number(x, 'f', digits); }

QString angle(const std::optional<Range>& q) {
    return q ? fixed(q->mean, 1) + QStringLiteral("°") : FiguresPanel::tr("none");
}

// Why the lift is not periodic yet, as the analysis says it in English.
QString not_periodic(const Shedding& sh, const SheddingOptions& opt) {
    switch (sh.not_periodic) {
    case NotPeriodic::too_few_steps:
        return FiguresPanel::tr("St: not periodic yet: too few steps to smooth the lift");
    case NotPeriodic::no_onset:
        return FiguresPanel::tr("St: not periodic yet: the smoothed lift stays within ±%1")
            .arg(opt.onset_threshold);
    case NotPeriodic::too_few_cycles:
        return FiguresPanel::tr(
                   "St: not periodic yet: %1 whole lift cycles since the onset, %2 needed")
            .arg(sh.cycles_seen)
            .arg(opt.min_cycles);
    case NotPeriodic::cycles_disagree:
        return FiguresPanel::tr("St: not periodic yet: only the last %1 lift cycles "
                                "agree within %2 % in period and amplitude, %3 needed")
            .arg(sh.cycles_agreeing)
            .arg(100 * opt.max_period_spread)
            .arg(opt.min_cycles);
    }
    return {};
}

} // namespace

FiguresPanel::FiguresPanel(QWidget* parent) : QDockWidget(QStringLiteral("図表"), parent) {
    setObjectName(QStringLiteral("dockFigures"));
    setFeatures(QDockWidget::NoDockWidgetFeatures); // shown and hidden by the View menu
    auto* body   = new QWidget(this);
    auto* column = new QVBoxLayout(body);

    // A run set up afresh from the fields as they read now, beside the plot it is watched by.
    cmdNewRun = new QPushButton(QStringLiteral("新しい計算"), body);
    cmdNewRun->setObjectName(QStringLiteral("cmdNewRun"));
    connect(cmdNewRun, &QPushButton::clicked, this, [this] {
        if (new_run_)
            new_run_();
    });
    column->addWidget(cmdNewRun, 0, Qt::AlignLeft);

    auto* choices = new QFormLayout;
    cboPlot       = new QComboBox(body);
    cboPlot->setObjectName(QStringLiteral("cboPlot"));
    for (const Plot plot : window_plots()) {
        const std::string_view caption = plot_entry(plot).caption;
        cboPlot->addItem(QString::fromUtf8(caption.data(), qsizetype(caption.size())), int(plot));
    }
    cboSpan = new QComboBox(body);
    cboSpan->setObjectName(QStringLiteral("cboSpan"));
    cboSpan->addItem(tr("whole run"));
    cboSpan->addItem(tr("last %1 time units").arg(kRecentSpan));
    choices->addRow(tr("Plot"), cboPlot);
    choices->addRow(tr("Chart"), cboSpan);
    column->addLayout(choices);
    build_steering(body, column);

    auto* c = new QChart;
    c->setMargins(QMargins(2, 2, 2, 2));
    cd_ = new QLineSeries;
    cd_->setName(QStringLiteral("Cd"));
    cl_ = new QLineSeries;
    cl_->setName(QStringLiteral("Cl"));
    c->addSeries(cd_);
    c->addSeries(cl_);
    axis_t_ = new QValueAxis;
    axis_t_->setTitleText(QStringLiteral("t"));
    axis_t_->setLabelFormat(QStringLiteral("%g"));
    axis_c_ = new QValueAxis;
    axis_c_->setLabelFormat(QStringLiteral("%.2f"));
    c->addAxis(axis_t_, Qt::AlignBottom);
    c->addAxis(axis_c_, Qt::AlignLeft);
    for (QLineSeries* s : {cd_, cl_}) {
        s->attachAxis(axis_t_);
        s->attachAxis(axis_c_);
    }
    // Ticks at round values from the start: the interval set while the ticks are still a fixed
    // count, so no state in between asks for more than five.
    for (auto [axis, lo, hi] : {std::tuple{axis_t_, 0.0, 1.0}, std::tuple{axis_c_, -1.0, 2.0}}) {
        axis->setRange(lo, hi);
        axis->setTickInterval(round_step(hi - lo));
        axis->setTickAnchor(0);
        axis->setTickType(QValueAxis::TicksDynamic);
    }
    chart = new QChartView(c, body);
    chart->setObjectName(QStringLiteral("chartForces"));
    chart->setRenderHint(QPainter::Antialiasing, false);
    chart->setMinimumSize(360, 220); // the panel beside the form fits its height
    column->addWidget(chart, 1);

    // The values under the cursor, and the button that unpins the probes.
    auto* cursor_row = new QHBoxLayout;
    lblCursor        = new QLabel(body);
    lblCursor->setObjectName(QStringLiteral("lblCursor"));
    lblCursor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblCursor->setMinimumHeight(2 * lblCursor->fontMetrics().lineSpacing());
    lblCursor->setToolTip(tr("The flow under the cursor. A click on the picture pins a probe "
                             "there; the wheel zooms, a drag moves the picture, a double-click "
                             "or Home puts it back."));
    btnUnpin = new QPushButton(tr("Clear probes"), body);
    btnUnpin->setObjectName(QStringLiteral("btnUnpin"));
    btnUnpin->setEnabled(false);
    connect(btnUnpin, &QPushButton::clicked, this, [this] {
        if (unpin_)
            unpin_();
    });
    cursor_row->addWidget(lblCursor, 1);
    cursor_row->addWidget(btnUnpin, 0, Qt::AlignTop);
    column->addLayout(cursor_row);

    lblFigures = new QLabel(body);
    lblFigures->setObjectName(QStringLiteral("lblFigures"));
    lblFigures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblFigures->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblFigures->setWordWrap(true);
    lblFigures->setMinimumHeight(150);
    column->addWidget(lblFigures);
    setWidget(body);

    connect(cboPlot, &QComboBox::currentIndexChanged, this, [this] {
        if (plot_chosen_)
            plot_chosen_(plot());
    });
    connect(cboSpan, &QComboBox::currentIndexChanged, this, [this] {
        {
            const std::lock_guard lock(record_mutex_);
            chart_dirty_ = true;
        }
        redraw_chart();
    });
    timer_ = new QTimer(this);
    timer_->setInterval(kRedrawMs);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start();
    since_figures_.start();
}

FiguresPanel::~FiguresPanel() = default;

void FiguresPanel::build_steering(QWidget* body, QVBoxLayout* column) {
    // Two rows: the pace with the pause and step buttons; Re and the step limit. Then the line
    // on the run's pace.
    auto* grid       = new QGridLayout;
    spnStepsPerFrame = new QSpinBox(body);
    spnStepsPerFrame->setObjectName(QStringLiteral("spnStepsPerFrame"));
    spnStepsPerFrame->setRange(0, options::kStepsPerFrameMax);
    spnStepsPerFrame->setSpecialValueText(tr("auto")); // 0: as many as fit a frame
    spnStepsPerFrame->setKeyboardTracking(false);
    spnStepsPerFrame->setToolTip(
        tr("Steps computed between two pictures; auto: as many as fit in 1/30 s. With 1 every "
           "step is drawn as it is computed."));
    btnPause = new QPushButton(tr("Resume"), body);
    btnPause->setObjectName(QStringLiteral("btnPause"));
    btnPause->setToolTip(tr("Pause or resume the run (space bar)"));
    btnStep = new QPushButton(tr("Step"), body);
    btnStep->setObjectName(QStringLiteral("btnStep"));
    btnStep->setToolTip(tr("One step, the run paused (right arrow)"));
    grid->addWidget(new QLabel(tr("Steps/frame"), body), 0, 0);
    grid->addWidget(spnStepsPerFrame, 0, 1);
    grid->addWidget(btnPause, 0, 2);
    grid->addWidget(btnStep, 0, 3);

    txtRe = new QLineEdit(body);
    txtRe->setObjectName(QStringLiteral("txtRe"));
    txtRe->setToolTip(tr("The Reynolds number of the next steps (Enter applies it)"));
    spnStepLimit = new QSpinBox(body);
    spnStepLimit->setObjectName(QStringLiteral("spnStepLimit"));
    spnStepLimit->setRange(0, INT_MAX);
    spnStepLimit->setKeyboardTracking(false);
    spnStepLimit->setToolTip(tr("The run stops once the step count passes it"));
    // Re is a symbol, the same in every language.
    grid->addWidget(new QLabel(QStringLiteral("Re"), body), 1, 0);
    grid->addWidget(txtRe, 1, 1);
    grid->addWidget(new QLabel(tr("Step limit"), body), 1, 2);
    grid->addWidget(spnStepLimit, 1, 3);
    column->addLayout(grid);

    lblRun = new QLabel(body);
    lblRun->setObjectName(QStringLiteral("lblRun"));
    column->addWidget(lblRun);

    connect(spnStepsPerFrame, &QSpinBox::valueChanged, this, [this](int n) {
        if (steering_.pace)
            steering_.pace(n);
    });
    connect(btnPause, &QPushButton::clicked, this, [this] {
        if (steering_.pause)
            steering_.pause();
    });
    connect(btnStep, &QPushButton::clicked, this, [this] {
        if (steering_.one_step)
            steering_.one_step();
    });
    connect(txtRe, &QLineEdit::editingFinished, this, [this] { enter_re(); });
    connect(spnStepLimit, &QSpinBox::valueChanged, this, [this](int n) {
        if (steering_.step_limit)
            steering_.step_limit(n);
    });
}

void FiguresPanel::enter_re() {
    const auto re = decimal_number(txtRe->text().toStdString());
    if (!re || !(*re >= kSmallestRate)) { // refused: the Re in force stays
        txtRe->setText(QString::fromStdString(shortest_text(re_shown_)));
        return;
    }
    if (*re == re_shown_)
        return;
    re_shown_ = *re;
    if (steering_.re)
        steering_.re(*re);
}

void FiguresPanel::show_steering(int pace, double re, int nstep) {
    const QSignalBlocker a(spnStepsPerFrame), b(txtRe), c(spnStepLimit);
    spnStepsPerFrame->setValue(pace);
    re_shown_ = re;
    txtRe->setText(QString::fromStdString(shortest_text(re)));
    spnStepLimit->setValue(nstep);
}

void FiguresPanel::show_cursor(const QString& text) { lblCursor->setText(text); }

void FiguresPanel::show_probes(const run::KeptHistory* history) {
    history_ = history;
    probes_changed();
}

void FiguresPanel::probes_changed() {
    btnUnpin->setEnabled(history_ && !history_->probes().empty());
    {
        const std::lock_guard lock(record_mutex_);
        chart_dirty_ = true;
    }
    redraw_chart();
}

void FiguresPanel::show_run_state(bool running, const QString& text) {
    btnPause->setText(running ? tr("Pause") : tr("Resume"));
    lblRun->setText(text);
}

void FiguresPanel::reset(const State& s) {
    {
        const std::lock_guard lock(record_mutex_);
        record_      = std::make_unique<RunRecord>(s);
        spin_        = s.spin;
        kick_        = s.kick;
        converged_   = false;
        chart_dirty_ = figures_dirty_ = true;
    }
    figures_ = Figures{};
    refresh();
}

void FiguresPanel::record(const State& s, bool converged) {
    const std::lock_guard lock(record_mutex_);
    record_->record(s);
    converged_   = converged;
    chart_dirty_ = figures_dirty_ = true;
}

void FiguresPanel::re_changed(const State& s) {
    const std::lock_guard lock(record_mutex_);
    record_->change_re(s.t, s.re);
    chart_dirty_ = figures_dirty_ = true;
}

run::StepAction FiguresPanel::on_step(const State& s, const run::StepRecord& r) {
    if (r.counted)
        record(s, r.report.verdict == Verdict::converged);
    return run::StepAction::go_on;
}

void FiguresPanel::refresh() {
    {
        const std::lock_guard lock(record_mutex_);
        chart_dirty_ = figures_dirty_ = true;
    }
    recompute_figures();
    redraw_chart();
}

void FiguresPanel::tick() {
    if (!isVisible())
        return;
    bool figures_dirty = false;
    {
        const std::lock_guard lock(record_mutex_);
        figures_dirty = figures_dirty_;
    }
    if (figures_dirty && since_figures_.elapsed() >= kFiguresMs)
        recompute_figures();
    redraw_chart();
}

std::string FiguresPanel::figures_line() const {
    const std::lock_guard lock(record_mutex_);
    return record_ && record_->stretch_steps() > 0 ? summary_line(figures_, converged_)
                                                   : std::string();
}

void FiguresPanel::set_plot(Plot plot) {
    const int k = cboPlot->findData(int(plot));
    if (k >= 0 && k != cboPlot->currentIndex())
        cboPlot->setCurrentIndex(k);
}

Plot FiguresPanel::plot() const { return Plot(cboPlot->currentData().toInt()); }

void FiguresPanel::recompute_figures() {
    since_figures_.restart();
    {
        const std::lock_guard lock(record_mutex_);
        figures_dirty_ = false;
        stretch_       = Stretch{};
        if (record_ && record_->steps() > 0) {
            const RunRecord& rec = *record_;
            stretch_.steps       = rec.stretch_steps();
            if (!rec.re_changes().empty())
                stretch_.re = rec.re_changes().back();
            stretch_.last_cd   = rec.forces().back().cd;
            stretch_.last_cl   = rec.forces().back().cl;
            stretch_.converged = converged_;
            stretch_.shedding  = rec.shedding_track().options();
            if (stretch_.steps > 0) {
                const std::size_t k0 = rec.since_block() * std::size_t(RunRecord::kBlock);
                stretch_.t_from      = k0 >= rec.first_step() ? rec.t()[k0 - rec.first_step()] : 0;
            }
        }
        figures_ = stretch_.steps > 0 ? viruraz::figures(*record_) : Figures{};
    }
    lblFigures->setText(figures_text());
}

QString FiguresPanel::figures_text() const {
    if (stretch_.steps == 0 && !stretch_.re)
        return tr("No step computed yet.");
    QStringList lines;
    if (stretch_.re) {
        const QString change = tr("Re changed to %1 at t = %2")
                                   .arg(QString::fromStdString(shortest_text(stretch_.re->re)))
                                   .arg(fixed(stretch_.re->t, 2));
        if (stretch_.steps == 0) { // the figures' stretch begins with the next block
            lines << change;
            lines << tr("Cd = %1    Cl = %2")
                         .arg(fixed(stretch_.last_cd, 3), fixed(stretch_.last_cl, 3));
            lines << tr("The figures begin again within %1 steps.").arg(RunRecord::kBlock);
            return lines.join(QLatin1Char('\n'));
        }
        lines << tr("Figures since t = %1 (%2)").arg(fixed(stretch_.t_from, 2), change);
    }
    const Figures& fg  = figures_;
    const Shedding& sh = fg.shedding;
    lines << tr("t = %1 (%2 steps)").arg(fixed(fg.t, 2)).arg(fg.steps);
    lines << tr("Cd = %1    Cl = %2").arg(fixed(fg.last.cd, 3), fixed(fg.last.cl, 3));
    if (spin_ != 0)
        lines << tr("spin A = %1 (counter-clockwise > 0)    Cm = %2")
                     .arg(QString::fromStdString(shortest_text(spin_)), fixed(fg.last.cm, 3));
    if (kick_)
        lines << tr("kicked: the figures begin after t = %1").arg(kKickEnd);
    if (sh.periodic) {
        lines << tr("St = %1 over %2 cycles (t %3–%4)")
                     .arg(fixed(sh.st, 3))
                     .arg(sh.cycles)
                     .arg(fixed(sh.t_from, 1), fixed(sh.t_to, 1));
        lines << tr("mean Cd = %1 ± %2").arg(fixed(sh.cd_mean, 2), fixed(sh.cd_ampl, 2));
        lines << tr("Cl amplitude = ± %1").arg(fixed(sh.cl_ampl, 2));
    } else {
        lines << not_periodic(sh, stretch_.shedding);
    }
    const SteadyFigures& sf = fg.steady;
    const bool converged    = stretch_.converged;
    if (!sh.periodic && (converged || fg.settled || fg.nearly_steady)) {
        lines << (converged || fg.settled ? tr("steady over t %1–%2")
                                          : tr("nearly steady over t %1–%2"))
                     .arg(sf.t_from)
                     .arg(sf.t_to);
        lines << tr("mean Cd = %1").arg(fixed(sf.cd.mean, 3));
        lines << tr("separation = %1 / %2 (upper / lower, from the rear)")
                     .arg(angle(sf.separation_upper), angle(sf.separation_lower));
        lines << tr("bubble length L/D = %1")
                     .arg(sf.length ? fixed(sf.length->mean, 2) : tr("beyond the grid"));
    }
    return lines.join(QLatin1Char('\n'));
}

void FiguresPanel::redraw_chart() {
    std::unique_lock lock(record_mutex_);
    if (!chart_dirty_ || !record_)
        return;
    chart_dirty_    = false;
    const double dt = record_->dt();
    change_t_.clear();
    for (const RunRecord::ReChange& c : record_->re_changes())
        change_t_.push_back(c.t);
    const auto& t       = record_->t();
    const auto& forces  = record_->forces();
    const std::size_t n = t.size();
    const bool recent   = cboSpan->currentIndex() == 1;
    QList<QPointF> cd, cl;
    double lo = INFINITY, hi = -INFINITY;
    if (!recent && record_->first_step() > 0) {
        // The run is longer than the steps held: its history thinned for charts.
        thinned_chart(cd, cl, lo, hi);
    } else {
        std::size_t first = 0;
        if (recent && n > 0) {
            const double from = t.back() - kRecentSpan;
            first             = std::size_t(std::lower_bound(t.begin(), t.end(), from) - t.begin());
        }
        const std::size_t count = n - first;
        const std::size_t every = std::max<std::size_t>(1, (count + kMaxPoints - 1) / kMaxPoints);
        cd.reserve(qsizetype(count / every) + 2);
        cl.reserve(qsizetype(count / every) + 2);
        const auto add = [&](std::size_t k, bool scaled) {
            const double d = forces[k].cd, l = forces[k].cl;
            if (!std::isfinite(d) || !std::isfinite(l))
                return;
            cd.append({t[k], d});
            cl.append({t[k], l});
            if (scaled) {
                lo = std::min({lo, d, l});
                hi = std::max({hi, d, l});
            }
        };
        // The impulsive start's first time unit, with forces far beyond those that follow, is
        // drawn but not scaled to, once the run has gone past it.
        const double scaled_from = n > 0 && t.back() - t.front() > 2 ? t.front() + 1 : -INFINITY;
        for (std::size_t k = first; k < n; k += every)
            add(k, t[k] >= scaled_from);
        if (count > 0 && (n - 1 - first) % every != 0)
            add(n - 1, true); // the last step is always drawn
    }
    lock.unlock(); // the points are the chart's own from here
    cd_->replace(cd);
    cl_->replace(cl);
    draw_probes(cd.isEmpty() ? -INFINITY : cd.front().x(), lo, hi);
    if (cd.isEmpty() || !(lo <= hi)) {
        mark_changes(0, 0);
        return;
    }
    // One step is a range of one time step (at least a width whose ticks are distinct numbers).
    const double t0 = cd.front().x();
    set_axis(*axis_t_, t0, std::max(cd.back().x(), t0 + least_span(t0, dt)));
    const double pad =
        std::max(0.05 * (hi - lo), least_span(std::max(std::fabs(lo), std::fabs(hi)), 0.01));
    set_axis(*axis_c_, lo - pad, hi + pad);
    mark_changes(axis_c_->min(), axis_c_->max());
}

void FiguresPanel::draw_probes(double t_from, double& lo, double& hi) {
    const std::size_t n = history_ ? history_->probes().size() : 0;
    while (probe_lines_.size() < n) {
        auto* line = new QLineSeries;
        chart->chart()->addSeries(line);
        line->attachAxis(axis_t_);
        line->attachAxis(axis_c_);
        probe_lines_.push_back(line);
    }
    for (std::size_t k = 0; k < probe_lines_.size(); ++k) {
        QLineSeries* line = probe_lines_[k];
        line->setVisible(k < n);
        if (k >= n) {
            line->clear();
            continue;
        }
        line->setName(tr("v at probe %1").arg(k + 1));
        QList<QPointF> points;
        for (const auto& [t, value] : history_->probe_series(k, t_from, kMaxPoints)) {
            if (!std::isfinite(value.v))
                continue;
            points.append({t, value.v});
            lo = std::min(lo, value.v);
            hi = std::max(hi, value.v);
        }
        line->replace(points);
    }
    for (std::size_t k = n; k < probe_lines_.size(); ++k)
        for (QLegendMarker* m : chart->chart()->legend()->markers(probe_lines_[k]))
            m->setVisible(false);
    for (std::size_t k = 0; k < n; ++k)
        for (QLegendMarker* m : chart->chart()->legend()->markers(probe_lines_[k]))
            m->setVisible(true);
}

// A vertical line from lo to hi at every change of Re within the chart's span of t.
void FiguresPanel::mark_changes(double lo, double hi) {
    while (marks_.size() < change_t_.size()) {
        auto* mark = new QLineSeries;
        mark->setName(tr("Re changed"));
        QPen pen(Qt::darkGray);
        pen.setStyle(Qt::DashLine);
        mark->setPen(pen);
        chart->chart()->addSeries(mark);
        mark->attachAxis(axis_t_);
        mark->attachAxis(axis_c_);
        for (QLegendMarker* m : chart->chart()->legend()->markers(mark))
            m->setVisible(false);
        marks_.push_back(mark);
    }
    for (std::size_t k = 0; k < marks_.size(); ++k) {
        const bool shown = k < change_t_.size() && lo < hi && axis_t_->min() <= change_t_[k]
                           && change_t_[k] <= axis_t_->max();
        if (shown)
            marks_[k]->replace({QPointF(change_t_[k], lo), QPointF(change_t_[k], hi)});
        marks_[k]->setVisible(shown);
    }
}

// The whole of a long run from its thinned history: each point's lowest and highest values in
// the order they came, every few points when there are more than kMaxPoints, then the last
// step; scaled past the impulsive start's first time unit.
void FiguresPanel::thinned_chart(QList<QPointF>& cd, QList<QPointF>& cl, double& lo,
                                 double& hi) const {
    const ForceTrace& trace  = record_->trace();
    const double scaled_from = trace.t_first() + 1;
    const auto draw          = [&](const ChartSeries& f, QList<QPointF>& to) {
        const std::size_t n     = f.raw.size();
        const std::size_t every = std::max<std::size_t>(1, (2 * n + kMaxPoints - 1) / kMaxPoints);
        for (std::size_t k = 0; k < n; ++k) {
            const ChartBucket& b = f.raw[k];
            if (!b.lo || (k % every != 0 && k + 1 != n))
                continue;
            const bool low_first = b.lo->t <= b.hi->t;
            for (const ChartPoint& p : {low_first ? *b.lo : *b.hi, low_first ? *b.hi : *b.lo}) {
                if (!to.isEmpty() && to.back().x() == p.t)
                    continue; // one step, lowest and highest at once
                to.append({p.t, p.value});
                if (p.t >= scaled_from) {
                    lo = std::min(lo, p.value);
                    hi = std::max(hi, p.value);
                }
            }
        }
    };
    draw(trace.cd(), cd);
    draw(trace.cl(), cl);
    // The last step is always drawn.
    const double t  = record_->t().back();
    const Forces& f = record_->forces().back();
    for (auto [to, value] : {std::pair{&cd, f.cd}, std::pair{&cl, f.cl}})
        if (std::isfinite(value) && (to->isEmpty() || to->back().x() < t)) {
            to->append({t, value});
            lo = std::min(lo, value);
            hi = std::max(hi, value);
        }
}

} // namespace viruraz
