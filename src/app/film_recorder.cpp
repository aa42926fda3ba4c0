// The window's film: a bounded queue of pictures between the window's thread and the encoder's.
#include "app/film_recorder.hpp"

#include <cstdint>
#include <utility>

namespace viruraz {

Result<std::unique_ptr<FilmRecorder>>
FilmRecorder::start(const std::filesystem::path& path, QSize size, std::function<void()> failed) {
    const auto container = film::container_of(path);
    if (!container)
        return failure(path.string() + ": the name must end in .mp4, .webm or .gif");
    auto file = ReplacingFile::create(path);
    if (!file)
        return failure(file.error());
    auto writer =
        film::FilmWriter::open(file->descriptor(), *container, size.width(), size.height(), kFps);
    if (!writer)
        return failure(file->shown() + ": " + writer.error());
    return std::unique_ptr<FilmRecorder>(
        new FilmRecorder(std::move(*file), std::move(*writer), size, std::move(failed)));
}

FilmRecorder::FilmRecorder(ReplacingFile file, std::unique_ptr<film::FilmWriter> writer, QSize size,
                           std::function<void()> failed)
    : file_(std::move(file)), writer_(std::move(writer)), size_(size), failed_(std::move(failed)),
      thread_([this] { encode(); }) {}

FilmRecorder::~FilmRecorder() {
    if (thread_.joinable()) {
        {
            const std::lock_guard lock(m_);
            ending_ = true;
            queue_.clear();
        }
        queued_.notify_one();
        thread_.join();
    }
    // file_ goes with its temporary file unless finish() committed it.
}

void FilmRecorder::add(const QImage& picture) {
    std::unique_lock lock(m_);
    if (!error_.empty() || ending_)
        return;
    if (queue_.size() >= kQueued
        && !room_.wait_for(lock, kMostWait, [this] { return queue_.size() < kQueued; })) {
        ++dropped_;
        return;
    }
    queue_.push_back(picture); // shared: the window's next drawing detaches its own copy
    lock.unlock();
    queued_.notify_one();
}

void FilmRecorder::encode() {
    for (;;) {
        std::unique_lock lock(m_);
        queued_.wait(lock, [this] { return !queue_.empty() || ending_; });
        if (queue_.empty())
            return; // ending, and everything queued is written
        QImage picture = std::move(queue_.front());
        queue_.pop_front();
        const bool failed = !error_.empty();
        lock.unlock();
        room_.notify_one();
        if (failed)
            continue;
        if (picture.size() != size_)
            picture = picture.copy(0, 0, size_.width(), size_.height());
        if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
            picture = picture.convertToFormat(QImage::Format_RGB32);
        if (auto e = writer_->add(reinterpret_cast<const std::uint32_t*>(picture.constBits()),
                                  picture.bytesPerLine())) {
            {
                const std::lock_guard error_lock(m_);
                error_ = file_.shown() + ": " + *e;
            }
            room_.notify_all(); // a window waiting for room waits no more
            if (failed_)
                failed_();
        }
    }
}

FilmRecorder::Ended FilmRecorder::finish() {
    {
        const std::lock_guard lock(m_);
        ending_ = true;
    }
    queued_.notify_one();
    room_.notify_all();
    if (thread_.joinable())
        thread_.join();
    Ended ended;
    ended.frames  = writer_->frames();
    ended.dropped = dropped_;
    if (!error_.empty())
        ended.error = error_;
    else if (ended.frames > 0) {
        if (auto e = writer_->finish())
            ended.error = file_.shown() + ": " + *e;
        else if (auto c = file_.commit())
            ended.error = *c;
    }
    if (ended.error || ended.frames == 0)
        file_.discard();
    return ended;
}

} // namespace viruraz
