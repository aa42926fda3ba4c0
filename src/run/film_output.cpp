// The film of a run: each frame drawn into a fresh raster surface by the plots that draw the
// pictures, handed to the encoder as its rows of pixels.
#include "run/film_output.hpp"

#include "render/qt_surface.hpp"

#include <QImage>
#include <fmt/format.h>

namespace viruraz::run {

std::optional<std::string> FilmOutput::unusable_name(const std::filesystem::path& path) {
    if (film::container_of(path))
        return std::nullopt;
    return fmt::format("--film {}: the name must end in .mp4, .webm or .gif, which say the "
                       "film's kind",
                       path.string());
}

Result<std::unique_ptr<FilmOutput>> FilmOutput::open(const std::filesystem::path& path, Plot plot,
                                                     const ViewParams& view, long long every,
                                                     double fps) {
    if (auto why = unusable_name(path))
        return failure(*why);
    auto file = ReplacingFile::create(path);
    if (!file)
        return failure("cannot write --film " + file.error());
    std::unique_ptr<FilmOutput> out(new FilmOutput(std::move(*file), plot, view, every));
    const QtSurface probe; // the pictures' size
    auto writer = film::FilmWriter::open(out->file_.descriptor(), *film::container_of(path),
                                         probe.image().width(), probe.image().height(), fps);
    if (!writer)
        return failure(fmt::format("cannot write --film {}: {}", path.string(), writer.error()));
    out->writer_ = std::move(*writer);
    return out;
}

FilmOutput::FilmOutput(ReplacingFile file, Plot plot, const ViewParams& view, long long every)
    : file_(std::move(file)), plot_(plot), view_(view), every_(every),
      w_(std::make_unique<View>()) {
    set_color(*w_);
}

FilmOutput::~FilmOutput() = default;

long long FilmOutput::frames() const { return writer_->frames(); }

std::optional<std::string> FilmOutput::frame(const State& s) {
    QtSurface surface;
    fit_and_draw(s, plot_, view_, *w_, surface);
    const QImage& image = surface.image();
    return writer_->add(reinterpret_cast<const std::uint32_t*>(image.constBits()),
                        image.bytesPerLine());
}

StepAction FilmOutput::on_step(const State& s, const StepRecord& r) {
    // The field of an overflowed step is no flow: the film ends at the frame before it.
    if (r.step % every_ != 0 || !error_.empty() || r.report.verdict == Verdict::overflow)
        return StepAction::go_on;
    if (auto e = frame(s))
        error_ =
            fmt::format("cannot write --film {}: frame of step {}: {}", file_.shown(), r.step, *e);
    return StepAction::go_on;
}

std::optional<std::string> FilmOutput::on_end(const State&, const RunOutcome&) {
    // Whatever ended the run, the film is finished and kept: it plays to its last frame.
    if (error_.empty() && writer_->frames() == 0)
        error_ = fmt::format("--film {} is not written: the run made no frame (one every {} "
                             "steps)",
                             file_.shown(), every_);
    if (error_.empty())
        if (auto e = writer_->finish())
            error_ = fmt::format("cannot write --film {}: {}", file_.shown(), *e);
    if (!error_.empty()) {
        file_.discard();
        return error_;
    }
    if (auto e = file_.commit())
        return "cannot write --film " + *e;
    return std::nullopt;
}

} // namespace viruraz::run
