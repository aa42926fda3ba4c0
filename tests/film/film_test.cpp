// The film encoder read back by FFmpeg's own tools: for each container, ffprobe finds the frames
// asked for, the duration frames / fps, an even size and the pixel format said; a frame decoded
// by ffmpeg matches the picture it was made from within the codec's loss.
#include "common/process.hpp"
#include "common/scratch.hpp"
#include "common/text.hpp"
#include "film/film.hpp"

#include <cmath>
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace viruraz::testing {
namespace {

using film::Container;
using film::FilmWriter;

// A picture of a plot's kind, few flat colours: a disc that moves with the frame index over a
// background, a band of colours across it, odd sides as the plots have.
struct Picture {
    int w = 63, h = 41;
    std::vector<std::uint32_t> px;
    explicit Picture(int k) : px(std::size_t(w * h)) {
        const std::uint32_t colours[] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffff00u};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double dx = x - (10 + 2 * k), dy = y - 20;
                std::uint32_t c = 0xff404040u; // the background
                if (dx * dx + dy * dy < 64)
                    c = 0xffffffffu;
                else if (y < 8)
                    c = colours[(x / 16) % 4];
                px[std::size_t(y * w + x)] = c;
            }
    }
};

struct Probe {
    long long frames = 0;
    double duration  = 0;
    int width = 0, height = 0;
    std::string pix_fmt, codec;
};

Probe probe(const std::filesystem::path& film) {
    const auto done =
        run_program("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-show_streams",
                                         "-show_format", "-of", "json", film.string()});
    EXPECT_EQ(done.status, 0) << done.err;
    const auto j      = nlohmann::json::parse(done.out);
    const auto& video = j["streams"][0];
    Probe p;
    p.frames   = std::stoll(video["nb_read_frames"].get<std::string>());
    p.duration = std::stod(j["format"]["duration"].get<std::string>());
    p.width    = video["width"];
    p.height   = video["height"];
    p.pix_fmt  = video["pix_fmt"];
    p.codec    = video["codec_name"];
    return p;
}

// Frame k of the film as ffmpeg decodes it, in 8-bit RGB.
std::string decoded_frame(const std::filesystem::path& film, int k) {
    const auto done =
        run_program("/usr/bin/ffmpeg",
                    {"-v", "error", "-i", film.string(), "-vf", fmt::format("select=eq(n\\,{})", k),
                     "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(done.status, 0) << done.err;
    return done.out;
}

struct FilmCase {
    const char* name;
    Container container;
    double fps;
    const char* codec;
    const char* pix_fmt;
    double most_error; // mean absolute difference per channel, of 255 (about 1.5 seen)
};

const FilmCase kFilms[] = {
    {"film.mp4", Container::mp4, 25, "h264", "yuv420p", 4},
    {"film.webm", Container::webm, 30, "vp9", "yuv420p", 4},
    // A GIF's delays are hundredths of a second: 20 a second is exact.
    {"film.gif", Container::gif, 20, "gif", "bgra", 0},
};

TEST(FilmWriter, FfmpegReadsWhatWasWritten) {
    constexpr int kFrames = 12;
    for (const FilmCase& c : kFilms) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const auto path = dir / c.name;
        const int fd    = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        {
            auto writer = FilmWriter::open(fd, c.container, 63, 41, c.fps);
            ASSERT_TRUE(writer) << writer.error();
            EXPECT_EQ((*writer)->width(), 64); // odd sides padded to even
            EXPECT_EQ((*writer)->height(), 42);
            for (int k = 0; k < kFrames; ++k) {
                const Picture pic(k);
                ASSERT_EQ((*writer)->add(pic.px.data(), 63 * 4), std::nullopt);
            }
            ASSERT_EQ((*writer)->finish(), std::nullopt);
            EXPECT_EQ((*writer)->frames(), kFrames);
        }
        ::close(fd);

        const Probe p = probe(path);
        EXPECT_EQ(p.codec, c.codec);
        EXPECT_EQ(p.frames, kFrames);
        EXPECT_NEAR(p.duration, kFrames / c.fps, 0.011);
        EXPECT_EQ(p.width, 64);
        EXPECT_EQ(p.height, 42);
        if (c.container != Container::gif) { // the GIF decoder gives its own format
            EXPECT_EQ(p.pix_fmt, c.pix_fmt);
        }

        for (const int k : {0, 7}) {
            SCOPED_TRACE(k);
            const std::string rgb = decoded_frame(path, k);
            ASSERT_EQ(rgb.size(), std::size_t(64 * 42 * 3));
            const Picture pic(k);
            double sum = 0;
            for (int y = 0; y < 41; ++y)
                for (int x = 0; x < 63; ++x) {
                    const std::uint32_t want = pic.px[std::size_t(y * 63 + x)];
                    for (int ch = 0; ch < 3; ++ch) {
                        const int got =
                            static_cast<unsigned char>(rgb[std::size_t((y * 64 + x) * 3 + ch)]);
                        sum += std::abs(got - int((want >> (16 - 8 * ch)) & 0xff));
                    }
                }
            EXPECT_LE(sum / (63 * 41 * 3), c.most_error);
        }
    }
}

TEST(FilmWriter, ContainerFromTheName) {
    EXPECT_EQ(film::container_of("a/b.MP4"), Container::mp4);
    EXPECT_EQ(film::container_of("street.webm"), Container::webm);
    EXPECT_EQ(film::container_of("x.gif"), Container::gif);
    for (const char* name : {"film.avi", "film", "mp4", "film.mp4.txt"})
        EXPECT_EQ(film::container_of(name), std::nullopt) << name;
}

TEST(FilmWriter, RefusedSizesAndRates) {
    for (const auto& [w, h, fps] : {std::tuple{1, 10, 25.0},
                                    {10, 1, 25.0},
                                    {10, 10, 0.0},
                                    {10, 10, std::nan("")},
                                    {10, 10, 1000.0}}) {
        const auto writer = FilmWriter::open(-1, Container::mp4, w, h, fps);
        EXPECT_FALSE(writer);
    }
}

} // namespace
} // namespace viruraz::testing
