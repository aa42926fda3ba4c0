// --film: the film ffprobe reads has the frames asked for, the duration frames / fps, an even
// size and the pixel format said; its frames are the pictures --frames draws of the same steps,
// within the codec's loss; a run stopped by a signal leaves a film that plays to its last
// frame; a name or option that cannot make a film is refused before the run.
#include "batch_fixture.hpp"

#include <chrono>
#include <csignal>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>

namespace viruraz::testing {
namespace {

namespace fs = std::filesystem;

struct Probed {
    std::string codec, pix_fmt;
    long long frames = 0;
    double duration  = 0;
    int width = 0, height = 0;
};

Probed probe(const fs::path& film) {
    const auto done =
        run_program("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-show_streams",
                                         "-show_format", "-of", "json", film.string()});
    EXPECT_EQ(done.status, 0) << done.err;
    Probed p;
    if (done.status != 0)
        return p;
    const auto j  = nlohmann::json::parse(done.out);
    const auto& v = j["streams"][0];
    p.codec       = v["codec_name"];
    p.pix_fmt     = v["pix_fmt"];
    p.frames      = std::stoll(v["nb_read_frames"].get<std::string>());
    p.duration    = std::stod(j["format"]["duration"].get<std::string>());
    p.width       = v["width"];
    p.height      = v["height"];
    return p;
}

// A picture as 8-bit RGB, decoded by ffmpeg: frame k of a film, or a PNG file (k = 0).
std::string rgb(const fs::path& file, int k = 0) {
    const auto done =
        run_program("/usr/bin/ffmpeg",
                    {"-v", "error", "-i", file.string(), "-vf", fmt::format("select=eq(n\\,{})", k),
                     "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(done.status, 0) << done.err;
    return done.out;
}

// Mean absolute difference per channel of the picture's 752 × 561 pixels (the drawing area and
// the strip of its colour bar), the film's padding (one row) left out.
double difference(const std::string& film, const std::string& png) {
    constexpr int kW = 752, kH = 561, kFilmW = 752;
    EXPECT_EQ(png.size(), std::size_t(kW * kH * 3));
    EXPECT_EQ(film.size(), std::size_t(kFilmW * 562 * 3));
    if (png.size() != std::size_t(kW * kH * 3) || film.size() != std::size_t(kFilmW * 562 * 3))
        return 1e9;
    double sum = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * 3; ++x)
            sum += std::abs(int(static_cast<unsigned char>(film[std::size_t(y * kFilmW * 3 + x)]))
                            - int(static_cast<unsigned char>(png[std::size_t(y * kW * 3 + x)])));
    return sum / (kW * kH * 3);
}

struct FilmCase {
    const char* name;
    const char* fps;
    const char* codec;
    const char* pix_fmt;    // as ffprobe names the decoded format
    double most_difference; // mean absolute per channel, of 255: about 6 seen, 17 between steps
};

const FilmCase kFilms[] = {
    {"street.mp4", "25", "h264", "yuv420p", 9},
    {"street.webm", "12.5", "vp9", "yuv420p", 9},
    {"street.gif", "20", "gif", "bgra", 0}, // the plot's own colours: no loss
};

class Films : public BatchRun {};

TEST_F(Films, EachContainerHoldsTheFramesAskedForAsTheirPicturesShowThem) {
    for (const FilmCase& c : kFilms) {
        SCOPED_TRACE(c.name);
        fs::remove_all(at("frames"));
        fs::create_directory(at("frames"));
        const auto f = run({"--steps", "60", "--nx", "41", "--ny", "31", "--plot", "vorticity",
                            "--film", c.name, "--film-every", "6", "--film-fps", c.fps, "--frames",
                            "frames", "--frame-every", "30", "--quiet"});
        ASSERT_EQ(f.status, 0) << f.err;
        const Probed p = probe(at(c.name));
        EXPECT_EQ(p.codec, c.codec);
        EXPECT_EQ(p.pix_fmt, c.pix_fmt);
        EXPECT_EQ(p.frames, 10);
        EXPECT_NEAR(p.duration, 10 / std::stod(c.fps), 0.011);
        EXPECT_EQ(p.width, 752); // 752 × 561 padded to even sides
        EXPECT_EQ(p.height, 562);
        // Frame 5 is step 30, frame 10 step 60: the pictures --frames drew of those steps, and
        // nearer to them than to each other's (thin coloured lines lose most to yuv420p).
        const std::string png30 = rgb(at("frames/frame_000030.png"));
        const std::string png60 = rgb(at("frames/frame_000060.png"));
        const std::string film5 = rgb(at(c.name), 4), film10 = rgb(at(c.name), 9);
        EXPECT_LE(difference(film5, png30), c.most_difference);
        EXPECT_LE(difference(film10, png60), c.most_difference);
        EXPECT_LT(difference(film5, png30), difference(film5, png60));
        EXPECT_LT(difference(film10, png60), difference(film10, png30));
    }
}

// The size of the biggest file the process holds open in folder (named or not).
long long open_file_size(pid_t pid, const fs::path& folder) {
    std::error_code ec;
    const std::string prefix = fs::canonical(folder).string() + "/";
    long long biggest        = 0;
    for (const auto& fd : fs::directory_iterator(fmt::format("/proc/{}/fd", pid), ec)) {
        const auto to = fs::read_symlink(fd.path(), ec);
        struct stat st {};
        if (!ec && to.string().rfind(prefix, 0) == 0 && ::stat(fd.path().c_str(), &st) == 0)
            biggest = std::max(biggest, static_cast<long long>(st.st_size));
    }
    return biggest;
}

TEST_F(Films, ARunStoppedBySigintLeavesAFilmThatPlaysToItsLastFrame) {
    const auto p = start({"--steps", "100000000", "--nx", "31", "--ny", "21", "--gr", "1.3",
                          "--film", "stopped.mp4", "--film-every", "2"});
    // Some frames are in the film's file (still without a name) once it has grown.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (open_file_size(p->pid(), work.path()) < 20000
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::kill(p->pid(), SIGINT), 0);
    const Finished f = p->wait();
    EXPECT_EQ(f.status, 128 + SIGINT) << f.err;
    const Probed film = probe(at("stopped.mp4"));
    EXPECT_GT(film.frames, 10);
    EXPECT_NEAR(film.duration, double(film.frames) / 25, 0.011);
    EXPECT_TRUE(has(f.err, fmt::format("the --film stopped.mp4 is finished, {} frames to step {}",
                                       film.frames, 2 * film.frames)))
        << f.err;
}

TEST_F(Films, RefusedBeforeTheRunWithNothingWritten) {
    fs::create_directory(at("folder"));
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--film", "film.avi"}, "--film film.avi: the name must end in .mp4, .webm or .gif"},
        {{"--film", "film"}, "the name must end in .mp4, .webm or .gif"},
        {{"--film", "no_such_folder/film.mp4"}, "cannot write --film"},
        {{"--film", "folder"}, "the name must end in"},
        {{"--film-every", "5"}, "--film-every needs --film FILE"},
        {{"--film", "a.mp4", "--film-fps", "0"}, "--film-fps = 0 is not from 0.1 to 240"},
        {{"--film", "a.mp4", "--film-fps", "nan"}, "--film-fps"},
        {{"--film", "a.mp4", "--film-every", "0"}, "--film-every"},
        {{"--film", "a.mp4", "--checkpoint", "c.ck"}, "--film cannot go with --checkpoint"},
        {{"--film", "a.gif", "--save", "a.gif"}, "name the same file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = {"--steps", "10", "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Finished f = run(args);
        EXPECT_EQ(f.status, 2) << f.err;
        EXPECT_TRUE(has(f.err, c.says)) << f.err;
        EXPECT_EQ(work.names(), std::vector<std::string>{"folder"});
    }
}

TEST_F(Films, ARunOfNoFrameSaysSoAndLeavesNoFilm) {
    const Finished f = run({"--steps", "5", "--film", "short.gif", "--film-every", "10"});
    EXPECT_EQ(f.status, 1) << f.err;
    EXPECT_TRUE(has(f.err, "--film short.gif is not written: the run made no frame")) << f.err;
    EXPECT_FALSE(fs::exists(at("short.gif")));
}

} // namespace
} // namespace viruraz::testing
