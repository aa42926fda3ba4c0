// Films of a run, encoded by FFmpeg's own libraries: pictures of 32-bit pixels in, an MP4
// (H.264 in yuv420p, which every player and browser plays), a WebM (VP9) or a GIF (each frame's
// few colours as its palette) out. The film is written through a descriptor the caller opened,
// which must allow seeking (the containers go back to their headers at the end); where the file
// lies and when it replaces its target are the caller's business. No Qt here: the pictures come
// as rows of pixels.
#pragma once

#include "state/result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace viruraz::film {

enum class Container { mp4, webm, gif };

// The container a file name asks for by its extension (.mp4, .webm, .gif, in any case), or
// nothing.
std::optional<Container> container_of(const std::filesystem::path& name);
// "MP4 (H.264)", "WebM (VP9)", "GIF": for messages and help.
const char* container_name(Container c);

// Frames per second a film may have: from kLeastFps to kMostFps.
inline constexpr double kLeastFps = 0.1, kMostFps = 240;

class FilmWriter {
public:
    // An encoder of frames of width × height pixels, fps a second, into the open, seekable
    // descriptor fd (at offset 0); or why not (the encoder missing from this FFmpeg, say).
    // A film's sides must be even for yuv420p: an odd picture is padded by one column or row,
    // repeating its edge.
    static Result<std::unique_ptr<FilmWriter>> open(int fd, Container c, int width, int height,
                                                    double fps);
    ~FilmWriter();
    FilmWriter(const FilmWriter&)            = delete;
    FilmWriter& operator=(const FilmWriter&) = delete;

    // Adds the next frame, whose time is its index over fps: rows of `width` pixels 0xffRRGGBB
    // (a QImage of Format_RGB32), each row `stride` bytes after the one before. Returns what
    // went wrong, and then every later call fails with the same.
    std::optional<std::string> add(const std::uint32_t* pixels, std::ptrdiff_t stride);
    // Drains the encoder and writes the container's trailer: the film plays to its last frame.
    std::optional<std::string> finish();

    long long frames() const;
    int width() const;  // of the film, padded
    int height() const; // likewise

private:
    struct Impl;
    explicit FilmWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace viruraz::film
