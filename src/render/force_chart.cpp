// Force chart: two QCharts rendered through one QGraphicsScene into a 1000 × 700 image. The
// vertical ranges follow the smoothed histories after the first two time units, so that the
// impulsive start (Cd of order 100 in the first steps) does not flatten the rest.
#include "render/force_chart.hpp"

#include "analysis/trace.hpp"
#include "render/plot_png.hpp"

#include <QApplication>
#include <QChart>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QPen>
#include <QSaveFile>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <memory>
#include <vector>

namespace viruraz {

namespace {

constexpr int kWidth = 1000, kHeight = 700;
constexpr int kPanelHeight = kHeight / 2; // Cd above, Cl below

// An offscreen QApplication for the length of one chart, when the program has none.
class ChartApp {
public:
    ChartApp() {
        if (QCoreApplication::instance() == nullptr)
            app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    static bool usable() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

private:
    int argc_      = 3; // the application keeps references to its arguments
    char arg0_[8]  = "viruraz";
    char arg1_[10] = "-platform";
    char arg2_[11] = "offscreen";
    char* argv_[4] = {arg0_, arg1_, arg2_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// One panel: the raw history thin and light, the smoothed one over it.
QChart* panel(const ForceTrace& trace, const ChartSeries& f, const char* name,
              const QColor& colour) {
    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignTop);
    auto* raw = new QLineSeries;
    raw->setName(QString("%1, every step").arg(name));
    // The raw history in the colour washed out towards white: one solid line, whose dense
    // oscillation reads as a light band behind the smoothed line. A point that stands for
    // several steps draws their lowest and highest values in the order they came.
    const QColor light(255 - (255 - colour.red()) / 4, 255 - (255 - colour.green()) / 4,
                       255 - (255 - colour.blue()) / 4);
    raw->setPen(QPen(light, 1));
    for (const ChartBucket& b : f.raw) {
        if (!b.lo)
            continue;
        const bool one           = b.lo->t == b.hi->t;
        const bool low_first     = b.lo->t <= b.hi->t;
        const ChartPoint& first  = low_first ? *b.lo : *b.hi;
        const ChartPoint& second = low_first ? *b.hi : *b.lo;
        raw->append(first.t, first.value);
        if (!one)
            raw->append(second.t, second.value);
    }

    auto* smoothed = new QLineSeries;
    smoothed->setName(QString("%1, smoothed").arg(name));
    smoothed->setPen(QPen(colour, 2));
    for (const ChartPoint& g : f.smoothed)
        if (std::isfinite(g.value))
            smoothed->append(g.t, g.value);
    // The range of the smoothed history past the start; when the run is too short to smooth
    // past it, that of the raw history.
    const ValueRange r = f.range ? *f.range : f.raw_range.value_or(ValueRange{});
    const double lo = r.lo, hi = r.hi;
    const double pad = std::max(0.1 * (hi - lo), 0.02);

    chart->addSeries(raw);
    chart->addSeries(smoothed);
    auto* x = new QValueAxis;
    x->setTitleText("t");
    x->setRange(trace.t_first() - (trace.t_second() - trace.t_first()), trace.t_last());
    x->applyNiceNumbers();
    x->setLabelFormat("%g");
    auto* y = new QValueAxis;
    y->setTitleText(name);
    y->setRange(lo - pad, hi + pad);
    y->applyNiceNumbers();
    y->setLabelFormat("%.2f");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (auto* s : {raw, smoothed}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    return chart;
}

} // namespace

std::optional<std::string> check_chart_path(const std::string& path) {
    if (path.empty())
        return "the chart's file name is empty";
    QSaveFile probe(QString::fromStdString(path));
    if (!probe.open(QIODevice::WriteOnly))
        return fmt::format("{}: {}", path, probe.errorString().toStdString());
    probe.cancelWriting();
    return std::nullopt;
}

std::optional<std::string> write_force_chart(const std::string& path, std::span<const double> t,
                                             std::span<const double> cd, std::span<const double> cl,
                                             const std::string& title) {
    if (t.empty() || cd.size() != t.size() || cl.size() != t.size())
        return fmt::format("{}: cannot draw: no force history", path);
    ForceTrace trace;
    for (std::size_t k = 0; k < t.size(); ++k)
        trace.add(t[k], cd[k], cl[k]);
    return write_force_chart(path, trace, title);
}

std::optional<std::string> write_force_chart(const std::string& path, const ForceTrace& trace,
                                             const std::string& title) {
    if (trace.steps() == 0)
        return fmt::format("{}: cannot draw: no force history", path);
    const ChartApp app;
    if (!ChartApp::usable())
        return fmt::format("{}: cannot draw: the program's Qt application has no widgets", path);

    QGraphicsScene scene;
    QChart* top    = panel(trace, trace.cd(), "Cd", QColor(0x1f, 0x5f, 0xb4));
    QChart* bottom = panel(trace, trace.cl(), "Cl", QColor(0xc0, 0x39, 0x2b));
    top->setTitle(QString::fromStdString(title));
    scene.addItem(top);
    scene.addItem(bottom);
    top->setGeometry(0, 0, kWidth, kPanelHeight);
    bottom->setGeometry(0, kPanelHeight, kWidth, kPanelHeight);

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(0, 0, kWidth, kHeight), QRectF(0, 0, kWidth, kHeight));
    painter.end();

    return write_png_file(image, path);
}

} // namespace viruraz
