// The window's film: each picture of the drawing area handed over is the next frame, at a fixed
// 25 frames a second. The window only queues the picture (a shared QImage, no copy); a thread of
// the recorder's own encodes it, so that the window waits for the encoder only when it is a whole
// queue behind. The film is written beside its target and replaces it once finished, as the
// batch runner's film does.
#pragma once

#include "film/film.hpp"
#include "resultfile/replacing_file.hpp"

#include <QImage>
#include <QSize>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace viruraz {

class FilmRecorder {
public:
    static constexpr double kFps = 25; // frames a second of the window's films
    // Pictures waiting for the encoder at most: about 1.4 MB each at the default size.
    static constexpr std::size_t kQueued = 16;
    // How long a picture waits for room in a full queue before it is left out (and counted).
    static constexpr std::chrono::milliseconds kMostWait{250};

    // A film of pictures of `size` device pixels into path, whose extension says the kind
    // (.mp4, .webm, .gif), or why not, naming the file. `failed` is called once, from the
    // encoder's thread, when a frame cannot be written; the film is then lost, and later
    // pictures are dropped.
    static Result<std::unique_ptr<FilmRecorder>> start(const std::filesystem::path& path,
                                                       QSize size, std::function<void()> failed);
    ~FilmRecorder(); // a film not finished is dropped, its target left as it was
    FilmRecorder(const FilmRecorder&)            = delete;
    FilmRecorder& operator=(const FilmRecorder&) = delete;

    // The next frame. A picture of another size is cut or padded to the film's.
    void add(const QImage& picture);

    struct Ended {
        long long frames  = 0; // written into the film
        long long dropped = 0; // left out: the encoder was a whole queue behind for too long
        std::optional<std::string> error; // why the film is not written, naming it
    };
    // Encodes what is queued, finishes the film and puts it in its target's place. A film of
    // no frame is not written (no error: `frames` says so).
    Ended finish();

    const std::string& shown() const { return file_.shown(); } // the target as named

private:
    FilmRecorder(ReplacingFile file, std::unique_ptr<film::FilmWriter> writer, QSize size,
                 std::function<void()> failed);
    void encode(); // the encoder's thread

    ReplacingFile file_;
    std::unique_ptr<film::FilmWriter> writer_;
    QSize size_;
    std::function<void()> failed_;

    std::mutex m_;
    std::condition_variable queued_, room_;
    std::deque<QImage> queue_;
    long long dropped_ = 0;
    std::string error_; // the first frame that could not be written
    bool ending_ = false;
    std::thread thread_; // last: started once the rest exists
};

} // namespace viruraz
