// The film of a run: each frame drawn into a fresh raster surface by the plots that draw the
// pictures, handed to the encoder as its rows of pixels.
#include "run/film_output.hpp"

#include "render/plot_png.hpp"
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
                                                     double fps, const PlotExtras& x) {
    if (auto why = unusable_name(path))
        return failure(*why);
    auto file = ReplacingFile::create(path);
    if (!file)
        return failure("cannot write --film " + file.error());
    std::unique_ptr<FilmOutput> out(new FilmOutput(std::move(*file), plot, view, every, x));
    const QtSurface& probe = out->surfaces_->picture(); // the pictures' size
    auto writer = film::FilmWriter::open(out->file_.descriptor(), *film::container_of(path),
                                         probe.image().width(), probe.image().height(), fps);
    if (!writer)
        return failure(fmt::format("cannot write --film {}: {}", path.string(), writer.error()));
    out->writer_  = std::move(*writer);
    out->width_   = probe.image().width();
    out->height_  = probe.image().height();
    out->encoder_ = std::thread([o = out.get()] { o->encode(); });
    return out;
}

FilmOutput::FilmOutput(ReplacingFile file, Plot plot, const ViewParams& view, long long every,
                       const PlotExtras& x)
    : file_(std::move(file)), plot_(plot), view_(view), extras_(x), every_(every),
      w_(std::make_unique<View>()), surfaces_(std::make_unique<PictureSurfaces>(plot, x)) {
    set_color(*w_);
}

FilmOutput::~FilmOutput() { stop_encoder(); }

void FilmOutput::stop_encoder() {
    if (!encoder_.joinable())
        return;
    {
        const std::lock_guard lock(m_);
        closing_ = true;
    }
    changed_.notify_all();
    encoder_.join();
}

void FilmOutput::encode() {
    for (;;) {
        std::vector<std::uint32_t> picture;
        {
            std::unique_lock lock(m_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (queue_.empty())
                return; // closing, every frame encoded
            picture = std::move(queue_.front());
            queue_.pop_front();
        }
        changed_.notify_all(); // room in the queue
        const bool failed = [this] {
            const std::lock_guard lock(m_);
            return !encode_error_.empty();
        }();
        if (failed)
            continue; // the frames after an error are dropped: the error ends the film
        auto e = writer_->add(picture.data(), std::ptrdiff_t(width_) * 4);
        const std::lock_guard lock(m_);
        if (e)
            encode_error_ = std::move(*e);
        spare_.push_back(std::move(picture));
    }
}

long long FilmOutput::frames() const { return writer_->frames(); }

void FilmOutput::draw(const State& s) {
    const QImage& image = surfaces_->draw(s, plot_, view_, extras_, *w_).image();
    std::vector<std::uint32_t> picture;
    {
        const std::lock_guard lock(m_);
        if (!spare_.empty()) {
            picture = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    picture.resize(std::size_t(width_) * std::size_t(height_));
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy(row, row + width_, picture.begin() + std::ptrdiff_t(y) * width_);
    }
    std::unique_lock lock(m_);
    changed_.wait(lock, [this] { return queue_.size() < kQueued; });
    queue_.push_back(std::move(picture));
    lock.unlock();
    changed_.notify_all();
}

StepAction FilmOutput::on_step(const State& s, const StepRecord& r) {
    // The field of an overflowed step is no flow: the film ends at the frame before it.
    if (r.step % every_ != 0 || r.report.verdict == Verdict::overflow)
        return StepAction::go_on;
    draw(s);
    return StepAction::go_on;
}

std::optional<std::string> FilmOutput::on_end(const State&, const RunOutcome&) {
    stop_encoder(); // every frame drawn is encoded
    if (!encode_error_.empty())
        error_ = fmt::format("cannot write --film {}: {}", file_.shown(), encode_error_);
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
