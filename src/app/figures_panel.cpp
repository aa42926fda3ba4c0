// The figures panel: the chart and the figures, both read from the run's record.
#include "app/figures_panel.hpp"

#include "analysis/report.hpp"
#include "options/window_options.hpp"
#include "state/numeric.hpp"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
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

QString fixed(double x, int digits) { return QString::number(x, 'f', digits); }

QString angle(const std::optional<Range>& q) {
    return q ? fixed(q->mean, 1) + QStringLiteral("°") : QStringLiteral("none");
}

} // namespace

FiguresPanel::FiguresPanel(QWidget* parent) : QDockWidget(QStringLiteral("図表"), parent) {
    setObjectName(QStringLiteral("dockFigures"));
    setFeatures(QDockWidget::NoDockWidgetFeatures); // shown and hidden by the View menu
    auto* body   = new QWidget(this);
    auto* column = new QVBoxLayout(body);

    auto* choices = new QFormLayout;
    cboPlot       = new QComboBox(body);
    cboPlot->setObjectName(QStringLiteral("cboPlot"));
    for (const Plot plot : window_plots()) {
        const std::string_view caption = plot_entry(plot).caption;
        cboPlot->addItem(QString::fromUtf8(caption.data(), qsizetype(caption.size())), int(plot));
    }
    cboSpan = new QComboBox(body);
    cboSpan->setObjectName(QStringLiteral("cboSpan"));
    cboSpan->addItem(QStringLiteral("whole run"));
    cboSpan->addItem(QStringLiteral("last %1 time units").arg(kRecentSpan));
    choices->addRow(QStringLiteral("Plot"), cboPlot);
    choices->addRow(QStringLiteral("Chart"), cboSpan);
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
    axis_t_->setRange(0, 1);
    axis_c_->setRange(-1, 2);
    chart = new QChartView(c, body);
    chart->setObjectName(QStringLiteral("chartForces"));
    chart->setRenderHint(QPainter::Antialiasing, false);
    chart->setMinimumSize(360, 260);
    column->addWidget(chart, 1);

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
    spnStepsPerFrame->setSpecialValueText(QStringLiteral("auto")); // 0: as many as fit a frame
    spnStepsPerFrame->setKeyboardTracking(false);
    spnStepsPerFrame->setToolTip(QStringLiteral(
        "Steps computed between two pictures; auto: as many as fit in 1/30 s. With 1 every "
        "step is drawn as it is computed."));
    btnPause = new QPushButton(QStringLiteral("Resume"), body);
    btnPause->setObjectName(QStringLiteral("btnPause"));
    btnPause->setToolTip(QStringLiteral("Pause or resume the run (space bar)"));
    btnStep = new QPushButton(QStringLiteral("Step"), body);
    btnStep->setObjectName(QStringLiteral("btnStep"));
    btnStep->setToolTip(QStringLiteral("One step, the run paused (right arrow)"));
    grid->addWidget(new QLabel(QStringLiteral("Steps/frame"), body), 0, 0);
    grid->addWidget(spnStepsPerFrame, 0, 1);
    grid->addWidget(btnPause, 0, 2);
    grid->addWidget(btnStep, 0, 3);

    txtRe = new QLineEdit(body);
    txtRe->setObjectName(QStringLiteral("txtRe"));
    txtRe->setToolTip(QStringLiteral("The Reynolds number of the next steps (Enter applies it)"));
    spnStepLimit = new QSpinBox(body);
    spnStepLimit->setObjectName(QStringLiteral("spnStepLimit"));
    spnStepLimit->setRange(0, INT_MAX);
    spnStepLimit->setKeyboardTracking(false);
    spnStepLimit->setToolTip(QStringLiteral("The run stops once the step count passes it"));
    grid->addWidget(new QLabel(QStringLiteral("Re"), body), 1, 0);
    grid->addWidget(txtRe, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Step limit"), body), 1, 2);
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

void FiguresPanel::show_run_state(bool running, const QString& text) {
    btnPause->setText(running ? QStringLiteral("Pause") : QStringLiteral("Resume"));
    lblRun->setText(text);
}

void FiguresPanel::reset(const State& s) {
    {
        const std::lock_guard lock(record_mutex_);
        record_      = std::make_unique<RunRecord>(s);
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
        return QStringLiteral("No step computed yet.");
    QStringList lines;
    if (stretch_.re) {
        const QString change = QStringLiteral("Re changed to %1 at t = %2")
                                   .arg(QString::fromStdString(shortest_text(stretch_.re->re)))
                                   .arg(fixed(stretch_.re->t, 2));
        if (stretch_.steps == 0) { // the figures' stretch begins with the next block
            lines << change;
            lines << QStringLiteral("Cd = %1    Cl = %2")
                         .arg(fixed(stretch_.last_cd, 3), fixed(stretch_.last_cl, 3));
            lines << QStringLiteral("The figures begin again within %1 steps.")
                         .arg(RunRecord::kBlock);
            return lines.join(QLatin1Char('\n'));
        }
        lines << QStringLiteral("Figures since t = %1 (%2)").arg(fixed(stretch_.t_from, 2), change);
    }
    const Figures& fg  = figures_;
    const Shedding& sh = fg.shedding;
    lines << QStringLiteral("t = %1 (%2 steps)").arg(fixed(fg.t, 2)).arg(fg.steps);
    lines << QStringLiteral("Cd = %1    Cl = %2").arg(fixed(fg.last.cd, 3), fixed(fg.last.cl, 3));
    if (sh.periodic) {
        lines << QStringLiteral("St = %1 over %2 cycles (t %3–%4)")
                     .arg(fixed(sh.st, 3))
                     .arg(sh.cycles)
                     .arg(fixed(sh.t_from, 1), fixed(sh.t_to, 1));
        lines
            << QStringLiteral("mean Cd = %1 ± %2").arg(fixed(sh.cd_mean, 2), fixed(sh.cd_ampl, 2));
        lines << QStringLiteral("Cl amplitude = ± %1").arg(fixed(sh.cl_ampl, 2));
    } else {
        // The reason begins "not periodic yet: ..." (or says what else is missing).
        lines << QStringLiteral("St: ") + QString::fromStdString(sh.why);
    }
    const SteadyFigures& sf = fg.steady;
    const bool converged    = stretch_.converged;
    if (!sh.periodic && (converged || fg.settled || fg.nearly_steady)) {
        lines << QStringLiteral("%1 over t %2–%3")
                     .arg(converged || fg.settled ? QStringLiteral("steady")
                                                  : QStringLiteral("nearly steady"))
                     .arg(sf.t_from)
                     .arg(sf.t_to);
        lines << QStringLiteral("mean Cd = %1").arg(fixed(sf.cd.mean, 3));
        lines << QStringLiteral("separation = %1 / %2 (upper / lower, from the rear)")
                     .arg(angle(sf.separation_upper), angle(sf.separation_lower));
        lines << QStringLiteral("bubble length L/D = %1")
                     .arg(sf.length ? fixed(sf.length->mean, 2)
                                    : QStringLiteral("beyond the grid"));
    }
    return lines.join(QLatin1Char('\n'));
}

void FiguresPanel::redraw_chart() {
    std::unique_lock lock(record_mutex_);
    if (!chart_dirty_ || !record_)
        return;
    chart_dirty_ = false;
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
        cd.reserve(qsizetype(count / every + 2));
        cl.reserve(qsizetype(count / every + 2));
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
    if (cd.isEmpty() || !(lo <= hi)) {
        mark_changes(0, 0);
        return;
    }
    const double t0 = cd.front().x(), t1 = std::max(cd.back().x(), t0 + 1e-9);
    axis_t_->setRange(t0, t1);
    const double pad = std::max(0.05 * (hi - lo), 0.01);
    axis_c_->setRange(lo - pad, hi + pad);
    for (QValueAxis* axis : {axis_t_, axis_c_}) { // ticks at round values, the range kept
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
        axis->setTickInterval(round_step(axis->max() - axis->min()));
    }
    mark_changes(axis_c_->min(), axis_c_->max());
}

// A vertical line from lo to hi at every change of Re within the chart's span of t.
void FiguresPanel::mark_changes(double lo, double hi) {
    while (marks_.size() < change_t_.size()) {
        auto* mark = new QLineSeries;
        mark->setName(QStringLiteral("Re changed"));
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
