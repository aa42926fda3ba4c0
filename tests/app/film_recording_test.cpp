// 録画: while the View menu's item is on, every redraw of the drawing area is a frame of the film
// chosen through the save dialog, 25 a second; turned off, closing the window, a new run and
// Open finish it, and only then does it take its name. ffprobe reads what was written back. A
// name of no film's kind, a folder that cannot hold the film and a film that cannot be written
// are told, naming the file, and the run goes on.
#include "app/film_recorder.hpp"
#include "common/process.hpp"
#include "resultfile/resultfile.hpp"
#include "window_fixture.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/resource.h>

namespace viruraz::testing {
namespace {

namespace fs = std::filesystem;

struct Probed {
    long long frames = -1;
    double duration  = -1;
    int width = 0, height = 0;
    std::string codec;
};

// What ffprobe reads of a film's first stream, counting its frames by decoding them.
Probed probe(const fs::path& film) {
    const Finished done =
        run_program("/usr/bin/ffprobe",
                    {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                     "stream=codec_name,width,height,nb_read_frames:format=duration", "-of",
                     "default=noprint_wrappers=1", film.string()});
    EXPECT_EQ(done.status, 0) << done.err;
    std::map<std::string, std::string> v;
    std::size_t at = 0;
    while (at < done.out.size()) {
        const std::size_t end  = std::min(done.out.find('\n', at), done.out.size());
        const std::string line = done.out.substr(at, end - at);
        if (const auto eq = line.find('='); eq != std::string::npos)
            v[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    Probed p;
    if (done.status != 0)
        return p;
    p.codec    = v["codec_name"];
    p.frames   = std::stoll(v["nb_read_frames"]);
    p.duration = std::stod(v["duration"]);
    p.width    = std::stoi(v["width"]);
    p.height   = std::stoi(v["height"]);
    return p;
}

// Frame k of a film, decoded by ffmpeg into rows of 8-bit RGB.
std::string rgb_frame(const fs::path& film, int k) {
    const Finished done =
        run_program("/usr/bin/ffmpeg", {"-v", "error", "-i", film.string(), "-vf",
                                        "select=eq(n\\," + std::to_string(k) + ")", "-frames:v",
                                        "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(done.status, 0) << done.err;
    return done.out;
}

// The pixels of a film's frame (its padding left out) that differ from the picture's.
long differing_pixels(const std::string& frame, int film_width, const QImage& picture) {
    long differ = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const std::size_t at = (std::size_t(y) * std::size_t(film_width) + std::size_t(x)) * 3;
            if (at + 2 >= frame.size())
                return -1;
            const QRgb p = picture.pixel(x, y);
            differ += static_cast<unsigned char>(frame[at]) != qRed(p)
                      || static_cast<unsigned char>(frame[at + 1]) != qGreen(p)
                      || static_cast<unsigned char>(frame[at + 2]) != qBlue(p);
        }
    return differ;
}

class FilmRecording : public WindowTest {
protected:
    // The window recording into `name` in the scratch folder, through the item of its menu.
    std::unique_ptr<frmMain> recording(const std::string& name) {
        auto w        = open_window();
        rec.file_name = QString::fromStdString((dir / name).string());
        w->mnuViewRecord->trigger();
        return w;
    }

    ScratchDir dir;
};

struct KindCase {
    const char* name;    // as the dialog gives it
    const char* written; // the film's file
    const char* codec;
};
constexpr KindCase kKinds[] = {{"street.mp4", "street.mp4", "h264"},
                               {"street.webm", "street.webm", "vp9"},
                               {"street.gif", "street.gif", "gif"},
                               {"street", "street.mp4", "h264"}, // no extension: an MP4
                               {"STREET.MP4", "STREET.MP4", "h264"}};

TEST_F(FilmRecording, EachTickIsAFrameAndTurningOffWritesTheFilm) {
    constexpr int kTicks = 6;
    for (const auto& c : kKinds) {
        SCOPED_TRACE(c.name);
        rec.asked.clear();
        auto w = recording(c.name);
        ASSERT_EQ(rec.asked, std::vector<FileCommand>{FileCommand::film});
        ASSERT_TRUE(w->recording())
            << (rec.messages.empty() ? QString() : rec.messages[0].text).toStdString();
        EXPECT_TRUE(w->mnuViewRecord->isChecked());
        for (int k = 0; k < kTicks; ++k)
            w->timer1_timer();
        // The target takes the film only once it is finished.
        EXPECT_FALSE(fs::exists(dir / c.written));
        w->mnuViewRecord->trigger();
        EXPECT_FALSE(w->recording());
        EXPECT_FALSE(w->mnuViewRecord->isChecked());
        EXPECT_TRUE(rec.messages.empty());
        ASSERT_TRUE(fs::exists(dir / c.written));
        const Probed p = probe(dir / c.written);
        EXPECT_EQ(p.codec, c.codec);
        EXPECT_EQ(p.frames, kTicks);
        EXPECT_NEAR(p.duration, kTicks / FilmRecorder::kFps, 0.011);
        // The drawing area's 641 × 561 pixels, padded to even sides.
        EXPECT_EQ(p.width, 642);
        EXPECT_EQ(p.height, 562);
        EXPECT_TRUE(w->sbStatusBar->currentMessage().contains(QString::number(kTicks)))
            << w->sbStatusBar->currentMessage().toStdString();
        // A GIF loses nothing: its last frame is the picture the window shows, and its first
        // the picture of the first tick, not a later one.
        if (std::string(c.codec) == "gif") {
            const QImage& shown = w->surface().image();
            EXPECT_EQ(differing_pixels(rgb_frame(dir / c.written, kTicks - 1), p.width, shown), 0);
            EXPECT_GT(differing_pixels(rgb_frame(dir / c.written, 0), p.width, shown), 0);
        }
        fs::remove(dir / c.written);
    }
}

TEST_F(FilmRecording, FramesOfTheWorkerAreRecorded) {
    auto w = recording("worker.mp4");
    ASSERT_TRUE(w->recording());
    w->change_step_limit(1000000); // beyond the default limit of 2 steps
    w->set_steps_per_frame(3);
    w->command1_click();
    QElapsedTimer clock;
    clock.start();
    while (w->frames() < 5 && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    w->command2_click(); // the last frame drawn
    const long drawn = w->frames();
    w->record(false);
    ASSERT_TRUE(rec.messages.empty()) << rec.messages[0].text.toStdString();
    const Probed p = probe(dir / "worker.mp4");
    EXPECT_GE(p.frames, 4);
    EXPECT_LE(p.frames, drawn);
}

// A name the dialog gives that makes no film: nothing is recorded and the run is not disturbed.
TEST_F(FilmRecording, ANameOfNoFilmIsTold) {
    struct Case {
        const char* name;
        const char* told; // in the message, or nothing for no message
    };
    const Case cases[] = {{"street.avi", ".webm"},
                          {"street.mp4.txt", ".gif"},
                          {"no-such-folder/street.mp4", "no-such-folder"},
                          {"", nullptr}}; // the dialog cancelled
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.messages.clear();
        auto w = open_window();
        w->command1_click();
        rec.file_name = *c.name ? QString::fromStdString((dir / c.name).string()) : QString();
        w->mnuViewRecord->trigger();
        EXPECT_FALSE(w->recording());
        EXPECT_FALSE(w->mnuViewRecord->isChecked());
        EXPECT_TRUE(w->Timer1->isActive()); // the run goes on
        if (c.told) {
            ASSERT_EQ(rec.messages.size(), 1u);
            EXPECT_TRUE(rec.messages[0].text.contains(rec.file_name))
                << rec.messages[0].text.toStdString();
            EXPECT_TRUE(rec.messages[0].text.contains(QString::fromLatin1(c.told)))
                << rec.messages[0].text.toStdString();
        } else {
            EXPECT_TRUE(rec.messages.empty());
        }
        EXPECT_EQ(dir.names(), std::vector<std::string>{});
        w->command2_click();
    }
}

// Whatever ends the recording other than its item, the film is finished and plays.
TEST_F(FilmRecording, ClosingANewRunAndOpenFinishTheFilm) {
    const auto field = dir / "field.txt";
    {
        auto w = open_window();
        ASSERT_EQ(write_result(w->state(), field), std::nullopt);
    }
    struct Case {
        const char* name;
        std::function<void(frmMain&)> end;
    };
    const Case cases[] = {
        {"closed.mp4", [](frmMain& w) { w.close(); }},
        {"new-run.mp4", [](frmMain& w) { w.new_run(); }},
        {"opened.mp4", [&](frmMain& w) { w.open_result(QString::fromStdString(field.string())); }},
        {"ended.mp4", [](frmMain& w) { w.command3_click(); }}, // 終了: the program ends at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = recording(c.name);
        ASSERT_TRUE(w->recording());
        for (int k = 0; k < 3; ++k)
            w->timer1_timer();
        c.end(*w);
        EXPECT_FALSE(w->recording());
        EXPECT_FALSE(w->mnuViewRecord->isChecked());
        EXPECT_EQ(probe(dir / c.name).frames, 3);
    }
    EXPECT_TRUE(rec.messages.empty());
}

TEST_F(FilmRecording, NothingRedrawnWritesNoFilm) {
    auto w = recording("still.mp4");
    ASSERT_TRUE(w->recording());
    w->record(false);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_TRUE(rec.messages[0].text.contains(rec.file_name)) << rec.messages[0].text.toStdString();
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

// The folder removed under a film being recorded: the film cannot take its name, which is told
// with the reason; the target's folder is left as the user left it.
TEST_F(FilmRecording, AFolderGoneIsTold) {
    fs::create_directory(dir / "films");
    auto w = recording("films/gone.mp4");
    ASSERT_TRUE(w->recording());
    w->timer1_timer();
    fs::remove(dir / "films"); // empty to the eye: the film is an unnamed file
    w->timer1_timer();
    w->record(false);
    EXPECT_FALSE(w->recording());
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(rec.messages[0].text.contains(rec.file_name)) << rec.messages[0].text.toStdString();
    EXPECT_FALSE(fs::exists(dir / "films"));
}

// A film that outgrows what the process may write (as a full disk would stop it): the recording
// stops by itself with the file and the reason told, and the run goes on.
TEST_F(FilmRecording, AFrameThatCannotBeWrittenStopsTheRecording) {
    rlimit kept{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails
    rlimit small           = kept;
    small.rlim_cur         = rlim_t(200) * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    auto w = recording("large.gif");
    ASSERT_TRUE(w->recording());
    w->change_step_limit(1000000);
    w->command1_click();
    QElapsedTimer clock;
    clock.start();
    while (w->recording() && clock.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(w->recording());
    EXPECT_FALSE(w->mnuViewRecord->isChecked());
    EXPECT_TRUE(w->Timer1->isActive()); // the run goes on
    w->command2_click();
    setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].icon, QMessageBox::Critical);
    const std::string text = rec.messages[0].text.toStdString();
    EXPECT_TRUE(rec.messages[0].text.contains(rec.file_name)) << text;
    EXPECT_NE(text.find(std::strerror(EFBIG)), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir / "large.gif"));
}

} // namespace
} // namespace viruraz::testing
