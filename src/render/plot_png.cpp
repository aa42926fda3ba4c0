// Plots as PNG files: the plot drawn into a QtSurface, encoded in memory and written through a
// ReplacingFile (a temporary file in the same folder, renamed over the target once complete).
#include "render/plot_png.hpp"

#include "render/qt_surface.hpp"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <filesystem>
#include <fmt/format.h>
#include <memory>

namespace viruraz {

namespace {

QString qstr(const std::string& s) { return QString::fromStdString(s); }

// The folder a path's file lies in: "." for a bare file name.
QString folder_of(const QString& path) {
    const QString dir = QFileInfo(path).path();
    return dir.isEmpty() ? QStringLiteral(".") : dir;
}

} // namespace

std::optional<std::string> check_png_path(const std::string& path) {
    if (path.empty())
        return "the PNG file name is empty";
    const QString qpath = qstr(path);
    if (path.back() == '/' || QFileInfo(qpath).isDir())
        return fmt::format("{} is a folder, not a PNG file name", path);
    const QString dir      = folder_of(qpath);
    const QFileInfo dir_fi = QFileInfo(dir);
    if (!dir_fi.exists())
        return fmt::format("cannot write {}: folder {} does not exist", path, dir.toStdString());
    if (!dir_fi.isDir())
        return fmt::format("cannot write {}: {} is not a folder", path, dir.toStdString());
    // Try what the writing will do; an unfinished QSaveFile removes its temporary file.
    QSaveFile probe(qpath);
    if (!probe.open(QIODevice::WriteOnly))
        return fmt::format("cannot write {}: {}", path, probe.errorString().toStdString());
    probe.cancelWriting();
    return std::nullopt;
}

std::string frame_path(const std::string& folder, long long nt) {
    const std::string name = fmt::format("frame_{:06d}.png", nt);
    if (folder.empty())
        return name;
    return (std::filesystem::path(folder) / name).string();
}

namespace {

// The plot of s with a fresh colour table and view, drawn into fresh surfaces.
std::unique_ptr<PictureSurfaces> draw_plot(const State& s, Plot plot, const ViewParams& view,
                                           const PlotExtras& x) {
    auto pictures = std::make_unique<PictureSurfaces>(plot, x);
    const auto w  = std::make_unique<View>();
    set_color(*w);
    pictures->draw(s, plot, view, x, *w);
    return pictures;
}

// The image as the bytes of a PNG file, encoded in memory; nothing when the encoder fails.
std::optional<QByteArray> png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

} // namespace

PictureSurfaces::PictureSurfaces(Plot plot, const PlotExtras& x) {
    if (x.bar_beside && has_colour_bar(plot))
        wide_ = std::make_unique<QtSurface>(1.0, kAreaWidth + kBarStrip);
}

const QtSurface& PictureSurfaces::draw(const State& s, Plot plot, const ViewParams& view,
                                       const PlotExtras& x, View& w) {
    area_.clear(); // a plot that draws over what is there starts from the background
    PlotExtras plot_alone = x;
    plot_alone.bar_beside = false;
    fit_and_draw(s, plot, view, plot_alone, w, area_);
    if (!wide_)
        return area_;
    wide_->paste(area_.image());
    if (const auto key = colour_key(plot, w))
        draw_colour_bar_beside(*key, *wide_);
    return *wide_;
}

std::optional<std::string> write_plot_png(const State& s, Plot plot, const ViewParams& view,
                                          const std::string& path, const PlotExtras& x) {
    if (auto bad = check_png_path(path))
        return bad;
    return write_surface_png(draw_plot(s, plot, view, x)->picture(), path);
}

std::optional<std::string> write_png_file(const QImage& image, const std::string& path,
                                          Links links) {
    auto file = ReplacingFile::create(path, links);
    if (!file)
        return file.error();
    const auto bytes = png_of(image);
    if (!bytes)
        return fmt::format("{}: the PNG encoder failed", path);
    file->write(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    return file->commit();
}

std::optional<std::string> write_surface_png(const QtSurface& g, const std::string& path,
                                             Links links) {
    return write_png_file(g.image(), path, links);
}

Result<std::string> plot_png_bytes(const State& s, Plot plot, const ViewParams& view,
                                   const PlotExtras& x) {
    const auto bytes = png_of(draw_plot(s, plot, view, x)->picture().image());
    if (!bytes)
        return failure("the PNG encoder failed");
    return bytes->toStdString();
}

} // namespace viruraz
