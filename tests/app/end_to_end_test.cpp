// The real program on a virtual display: click 計算開始, let the run go its four steps, take a
// screenshot, look for arrows in the colours of the scale in the drawing area, close the
// window through its menu and find the placement stored. Runs with a home and a settings
// folder of its own, so the user's settings are never touched.
#include "app/figures_panel.hpp"
#include "app/frm_main.hpp"
#include "app/picture_box.hpp"
#include "common/process.hpp"
#include "common/scratch.hpp"
#include "common/text.hpp"
#include "display/display.hpp"
#include "display/vorticity_plot.hpp"
#include "options/window_options.hpp"

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace viruraz::testing {
namespace {

// Shell functions of the drivers below. Each step waits for what the last one brought about, for
// a loaded machine (a sanitized build beside other tests) can take many seconds to show the
// window, to finish a run or to open a menu or a dialog.
constexpr const char* kDriverFunctions = R"sh(set -u
# start_program ARGS...: starts the program; app is its process, wid its main window once shown.
start_program() {
    "$VIRURAZ" "$@" 2>"$OUT/program.log" &
    app=$!
    wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Viruraz$' | head -n 1)
    if [ -z "$wid" ]; then echo "the window did not appear"; kill $app; exit 2; fi
}
# The program's CPU time in clock ticks (fields 14 and 15 of /proc/PID/stat).
cpu() { awk '{ print $14 + $15 }' /proc/$app/stat; }
# Waits until the program is at rest: its CPU time grows by less than two ticks in half a second;
# at most $1 half seconds (360 unless given).
wait_idle() {
    for k in $(seq "${1:-360}"); do
        a=$(cpu); sleep 0.5; b=$(cpu)
        [ $((b - a)) -lt 2 ] && return 0
    done
    echo "the program did not come to rest"; kill $app; exit 5
}
# A checksum of the pixels of the drawing area, AREA (WxH+X+Y within the window).
area_sum() { import -window "$wid" -crop "$AREA" +repage rgb:- | md5sum; }
# Waits until the drawing area shows something other than the checksum given.
wait_drawn() {
    for k in $(seq 600); do
        [ "$(area_sum)" != "$1" ] && return 0
        sleep 0.1
    done
    echo "nothing was drawn"; kill $app; exit 6
}
# The windows of the program shown: its main window and the popups open.
popups() { xdotool search --onlyvisible --pid $app | wc -l; }
# Opens the File menu, which is open once one more window of the program shows (its popup).
file_menu() {
    windows=$(popups)
    xdotool windowfocus --sync "$wid"
    xdotool key alt+f
    for k in $(seq 600); do
        [ "$(popups)" -gt "$windows" ] && return 0
        sleep 0.1
    done
    echo "the File menu did not open"; kill $app; exit 4
}
# Saves the field into the file $1 through 名前を付けて保存, waited for until its dialog has closed.
save_as() {
    file_menu
    xdotool key a
    dlg=$(timeout 60 xdotool search --sync --onlyvisible --name '名前を付けて保存' | head -n 1)
    if [ -z "$dlg" ]; then echo "the Save As dialog did not appear"; kill $app; exit 4; fi
    xdotool windowfocus --sync "$dlg"
    xdotool type --delay 20 "$1"
    xdotool key Return
    for k in $(seq 600); do
        xdotool search --onlyvisible --name '名前を付けて保存' >/dev/null || break
        sleep 0.1
    done
}
# Closes the window with 終了 of the File menu (Alt+F, X) and ends with the program's status.
quit_program() {
    file_menu
    xdotool key x
    for k in $(seq 600); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
    if kill -0 $app 2>/dev/null; then echo "the window did not close"; kill $app; exit 3; fi
    wait $app
}
)sh";

// Starts the program, clicks the start button once the window is at rest, waits for the run to
// draw and end, takes the screenshot and closes the window through its menu.
constexpr const char* kDriver = R"sh(
start_program
wait_idle
# The click starts the run (its steps to the default limit, each drawn): it has drawn once the
# drawing area changes, and ended once the program is at rest again.
before=$(area_sum)
xdotool mousemove --window "$wid" "$CLICK_X" "$CLICK_Y" click 1
wait_drawn "$before"
wait_idle
xdotool getwindowgeometry --shell "$wid" >"$OUT/geometry"
import -window root "$OUT/shot.png"
quit_program
)sh";

// Starts the program with a run's options, lets the run go to its step limit by itself, takes
// the screenshot, saves the field through 名前を付けて保存 (the time in its header tells where the
// run stopped) and closes the window through its menu.
constexpr const char* kStudyDriver = R"sh(
start_program --re 100 --steps 400 --figures --start --plot vorticity
# The run has ended when the program comes to rest, after it has had time to start.
sleep 2
wait_idle
xdotool getwindowgeometry --shell "$wid" >"$OUT/geometry"
import -window root "$OUT/shot.png"
save_as "$OUT/field.txt"
quit_program
)sh";

// The default street at auto, to t = 300 by itself: the seconds from the start of the program
// to the end of the run, then the field saved and the window closed.
constexpr const char* kStreetDriver = R"sh(
t0=$(date +%s.%N)
start_program --steps 29999 --steps-per-frame auto --plot vorticity --figures --start
sleep 2
wait_idle 400
date +%s.%N | awk -v t0="$t0" '{ print $1 - t0 }' >"$OUT/seconds"
save_as "$OUT/field.txt"
quit_program
)sh";

// A 200 × 150 run at auto: the File menu opened five times while it runs, each timed from the
// key press to the map of its popup, then five times more beside two busy processes, which
// must not freeze the window either; the field saved and the window closed under that load.
constexpr const char* kLargeGridDriver = R"sh(
start_program --nx 200 --ny 150 --gr 1.0332 --steps 1000000 --steps-per-frame auto \
    --plot vorticity --start
sleep 3
timed_menu() {
    windows=$(popups)
    xdotool windowfocus --sync "$wid"
    "$LATENCY" "$wid" 60 >"$OUT/watch.out" 2>&1 &
    watcher=$!
    for k in $(seq 200); do grep -q ready "$OUT/watch.out" && break; sleep 0.05; done
    xdotool key alt+f
    if ! wait $watcher; then
        echo "the File menu did not open within 60 s: $(cat "$OUT/watch.out")"; kill $app; exit 4
    fi
    tail -n 1 "$OUT/watch.out" >>"$1"
    xdotool key Escape
    for k in $(seq 600); do [ "$(popups)" -le "$windows" ] && break; sleep 0.1; done
    # The menu bar keeps its keyboard focus after the menu closes: a second Escape leaves it.
    xdotool key Escape
}
for k in 1 2 3 4 5; do timed_menu "$OUT/latency"; done
yes >/dev/null & y1=$!
yes >/dev/null & y2=$!
trap 'kill $y1 $y2 2>/dev/null' EXIT
for k in 1 2 3 4 5; do timed_menu "$OUT/latency-loaded"; done
save_as "$OUT/field.txt"
quit_program
)sh";

// A run that goes on by itself, recorded for two seconds: 録画 on by its key (Ctrl+R), the film's
// name typed into its save dialog, off by the key again once the run has drawn; the window
// closed once the film has taken its name.
constexpr const char* kFilmDriver = R"sh(
start_program --steps 1000000 --start
sleep 2
xdotool windowfocus --sync "$wid"
xdotool key ctrl+r
dlg=$(timeout 60 xdotool search --sync --onlyvisible --name '録画|Record a film' | head -n 1)
if [ -z "$dlg" ]; then echo "the film's dialog did not appear"; kill $app; exit 4; fi
xdotool windowfocus --sync "$dlg"
xdotool type --delay 20 "$OUT/street.mp4"
xdotool key Return
for k in $(seq 600); do
    xdotool search --onlyvisible --name '録画|Record a film' >/dev/null || break
    sleep 0.1
done
sleep 2
xdotool windowfocus --sync "$wid"
xdotool key ctrl+r
for k in $(seq 600); do [ -s "$OUT/street.mp4" ] && break; sleep 0.1; done
quit_program
)sh";

std::map<QString, int> read_geometry(const QString& path) {
    std::map<QString, int> g;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return g;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const auto eq = line.indexOf('=');
        if (eq > 0)
            g[QString::fromLatin1(line.left(eq))] = line.mid(eq + 1).trimmed().toInt();
    }
    return g;
}

// A home folder of the test's own for the program under Xvfb, with its settings and runtime
// folders, so the user's settings are never touched; xvfb_run is empty when xvfb-run or xdotool
// is missing.
class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QStandardPaths::findExecutable("xdotool").isEmpty())
            xvfb_run = QStandardPaths::findExecutable("xvfb-run");
        const QString home = QString::fromStdString(home_dir.path().string());
        QDir(home).mkpath("config");
        QDir(home).mkpath("run");
        QFile::setPermissions(in_home("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString in_home(const char* name) const {
        return QString::fromStdString((home_dir / name).string());
    }

    // The program's environment: no display but the virtual one, the home above, the program
    // and the output folder for the driver script, and what the test adds.
    Environment environment(std::map<std::string, std::string> more) const {
        more["HOME"]            = home_dir.path().string();
        more["XDG_CONFIG_HOME"] = (home_dir / "config").string();
        more["XDG_RUNTIME_DIR"] = (home_dir / "run").string();
        more["VIRURAZ"]         = VIRURAZ_PROGRAM;
        more["OUT"]             = home_dir.path().string();
#ifdef VIRURAZ_POPUP_LATENCY
        more["LATENCY"] = VIRURAZ_POPUP_LATENCY;
#endif
        return {{"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}, std::move(more)};
    }

    // The driver script in the home folder: the shell functions, then the steps given; empty if
    // it could not be written.
    std::string driver_script(const char* steps) const {
        QFile driver(in_home("driver.sh"));
        if (!driver.open(QIODevice::WriteOnly) || driver.write(kDriverFunctions) < 0
            || driver.write(steps) < 0)
            return {};
        return driver.fileName().toStdString();
    }

    // Runs the driver's steps on a virtual screen of 1600 × 1024.
    Finished run_driver(const char* steps, std::chrono::seconds limit) const {
        const std::string driver = driver_script(steps);
        if (driver.empty())
            return {};
        return run_program(xvfb_run.toStdString(),
                           {"-a", "-s", "-screen 0 1600x1024x24", "sh", driver}, {},
                           environment({}), limit);
    }

    // The lines of a file the driver wrote.
    std::vector<std::string> lines_written(const char* name) const {
        return lines_of(read_bytes(home_dir / name));
    }

    ScratchDir home_dir;
    QString xvfb_run;
};

TEST_F(EndToEnd, RunShowsArrowsAndClosingStoresThePlacement) {
    if (xvfb_run.isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    ASSERT_FALSE(QStandardPaths::findExecutable("import").isEmpty())
        << "ImageMagick's import is needed for the screenshot";

    // Where the start button and the drawing area lie in the window, from a twin of it.
    QPoint click;
    QRect picture;
    {
        frmMain twin;
        twin.show();
        click   = twin.Command1->mapTo(&twin, twin.Command1->rect().center());
        picture = QRect(twin.Picture1->mapTo(&twin, QPoint(0, 0)), twin.Picture1->size());
    }

    const std::string driver = driver_script(kDriver);
    ASSERT_FALSE(driver.empty());

    // The drawing area within the window, WxH+X+Y, where the driver sees the run draw.
    const QString area_in_window = QStringLiteral("%1x%2+%3+%4")
                                       .arg(picture.width())
                                       .arg(picture.height())
                                       .arg(picture.x())
                                       .arg(picture.y());
    const Environment env = environment({{"CLICK_X", std::to_string(click.x())},
                                         {"CLICK_Y", std::to_string(click.y())},
                                         {"AREA", area_in_window.toStdString()}});

    const Finished run =
        run_program(xvfb_run.toStdString(), {"-a", "-s", "-screen 0 1280x1024x24", "sh", driver},
                    {}, env, std::chrono::seconds(240));
    ASSERT_FALSE(run.overran) << "the run under Xvfb did not end";
    const std::string log = run.out + run.err;
    ASSERT_EQ(run.status, 0) << log;

    // Arrows in the colours of the scale fill the drawing area.
    const auto geometry = read_geometry(in_home("geometry"));
    ASSERT_EQ(geometry.count("X"), 1u) << log;
    const QImage shot = QImage(in_home("shot.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    auto w = std::make_unique<View>();
    set_color(*w);
    std::map<QRgb, int> scale; // colour → index 0..250
    for (int k = 0; k <= 250; ++k)
        scale.emplace(QtSurface::to_qrgb(Colour(w->col[std::size_t(k)])), k);
    const QRect area = picture.translated(geometry.at("X"), geometry.at("Y"));
    std::set<int> indices;
    long coloured = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const auto it = scale.find(shot.pixel(x, y) | 0xFF000000u);
            if (it != scale.end()) {
                indices.insert(it->second);
                ++coloured;
            }
        }
    EXPECT_GT(coloured, 2000);
    EXPECT_GT(indices.size(), 40u);
    EXPECT_TRUE(indices.count(250)) << "the fastest node is drawn red";

    // Closing stored the placement the window had: while it stands where the default placement
    // put it (67, 67, 853 × 683 pixels), that placement's own twips; else its pixels as twips.
    const bool as_placed = geometry.at("X") == 67 && geometry.at("Y") == 67
                           && geometry.at("WIDTH") == 853 && geometry.at("HEIGHT") == 683;
    const auto twips = [&](const char* key, const char* placed) {
        return as_placed ? QString(placed) : QString::number(geometry.at(key) * 15);
    };
    QSettings stored(in_home("config/Viruraz/dader.conf"), QSettings::IniFormat);
    stored.beginGroup("Settings");
    EXPECT_EQ(stored.value("MainLeft").toString(), twips("X", "1000"));
    EXPECT_EQ(stored.value("MainTop").toString(), twips("Y", "1000"));
    EXPECT_EQ(stored.value("MainWidth").toString(), twips("WIDTH", "12800"));
    EXPECT_EQ(stored.value("MainHeight").toString(), twips("HEIGHT", "10240"));
}

// The window as a study tool: started with a run's options it computes to its step limit by
// itself, draws the vorticity contours in both colour ranges and the force chart beside the form,
// and closes cleanly.
TEST_F(EndToEnd, RunFromTheCommandLineDrawsVorticityAndTheChart) {
    if (xvfb_run.isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    ASSERT_FALSE(QStandardPaths::findExecutable("import").isEmpty())
        << "ImageMagick's import is needed for the screenshot";

    // Where the drawing area and the chart lie in the window, from a twin of it.
    QRect picture, chart;
    {
        options::WindowOptions start;
        start.figures = true;
        start.plot    = Plot::vorticity;
        frmMain twin(start);
        twin.show();
        QApplication::processEvents(); // the dock takes its place
        picture = QRect(twin.Picture1->mapTo(&twin, QPoint(0, 0)), twin.Picture1->size());
        chart   = QRect(twin.dockFigures->chart->mapTo(&twin, QPoint(0, 0)),
                        twin.dockFigures->chart->size());
    }
    ASSERT_GT(chart.left(), picture.right());

    const std::string driver = driver_script(kStudyDriver);
    ASSERT_FALSE(driver.empty());

    const Environment env = environment({});
    const Finished run =
        run_program(xvfb_run.toStdString(), {"-a", "-s", "-screen 0 1600x1024x24", "sh", driver},
                    {}, env, std::chrono::seconds(240));
    ASSERT_FALSE(run.overran) << "the run under Xvfb did not end";
    const std::string log = run.out + run.err;
    ASSERT_EQ(run.status, 0) << log;

    // The run stopped at its step limit by itself: steps 1..401, t = 4.01, before the save.
    QFile field(in_home("field.txt"));
    ASSERT_TRUE(field.open(QIODevice::ReadOnly)) << "the field was not saved\n" << log;
    const QList<QByteArray> header = field.readLine().trimmed().split(',');
    ASSERT_EQ(header.size(), 4);
    EXPECT_EQ(header[0], "61");
    EXPECT_NEAR(header[2].toDouble(), 4.01, 1e-9);
    EXPECT_EQ(header[3].toDouble(), 100);

    const auto geometry = read_geometry(in_home("geometry"));
    ASSERT_EQ(geometry.count("X"), 1u) << log;
    const QImage shot = QImage(in_home("shot.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    const QPoint at(geometry.at("X"), geometry.at("Y"));

    // The drawing area shows contours of both senses in the vorticity colours.
    auto w = std::make_unique<View>();
    set_color(*w);
    std::map<QRgb, int> level; // colour → signed level
    for (int k = 1; k <= kVorticityLevels; ++k)
        for (const int signed_k : {-k, k})
            level.emplace(
                QtSurface::to_qrgb(Colour(w->col[std::size_t(vorticity_colour_index(signed_k))])),
                signed_k);
    std::set<int> seen;
    long coloured    = 0;
    const QRect area = picture.translated(at);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const auto it = level.find(shot.pixel(x, y) | 0xFF000000u);
            if (it != level.end()) {
                seen.insert(it->second);
                ++coloured;
            }
        }
    EXPECT_GT(coloured, 500);
    EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](int k) { return k < 0; }), 5);
    EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](int k) { return k > 0; }), 5);

    // The chart is drawn: lines of colours other than its background cross its area.
    std::set<QRgb> chart_colours;
    const QRect plot = chart.translated(at);
    for (int y = plot.top(); y <= plot.bottom(); ++y)
        for (int x = plot.left(); x <= plot.right(); ++x)
            chart_colours.insert(shot.pixel(x, y));
    EXPECT_GT(chart_colours.size(), 20u);
    // The window alone, kept where VIRURAZ_SCREENSHOT says (the picture of the README).
    if (const QByteArray keep = qgetenv("VIRURAZ_SCREENSHOT"); !keep.isEmpty())
        shot.copy(QRect(at, QSize(geometry.at("WIDTH"), geometry.at("HEIGHT"))))
            .save(QString::fromLocal8Bit(keep));
}

// The street at auto, by itself to t = 300 (30000 steps): the field it saves is the batch runner's
// of as many steps, bit for bit. The seconds it took are told beside the batch runner's, not
// asserted.
TEST_F(EndToEnd, DefaultStreetAtAutoReachesT300ByItself) {
    if (xvfb_run.isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Unoptimised or sanitized, 30000 steps twice take longer than the test may; the offscreen
    // window tests compare the fields of shorter runs at auto with the batch runner's.
    GTEST_SKIP() << "a test of an optimised build without sanitizers";
#endif
    const Finished run = run_driver(kStreetDriver, std::chrono::seconds(270));
    ASSERT_FALSE(run.overran) << "the run under Xvfb did not end";
    const std::string log = run.out + run.err;
    ASSERT_EQ(run.status, 0) << log;
    const std::string field = read_bytes(home_dir / "field.txt");
    ASSERT_FALSE(field.empty()) << "the field was not saved\n" << log;
    const std::vector<std::string> header = fields_of(lines_of(field).front());
    ASSERT_EQ(header.size(), 4u) << lines_of(field).front();
    EXPECT_EQ(header[0], "61");
    EXPECT_NEAR(std::stod(header[2]), 300, 1e-9);

    const auto batch_file = home_dir / "batch.txt";
    const auto t0         = std::chrono::steady_clock::now();
    const Finished batch =
        run_program(VIRURAZ_BATCH, {"--steps", "30000", "--save", batch_file.string(), "--quiet"},
                    {}, {}, std::chrono::seconds(120));
    const double batch_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_TRUE(field == read_bytes(batch_file)) << "the window's field is not the batch runner's";
    const std::string window_s = lines_written("seconds").at(0);
    std::cout << "street to t = 300 at auto: the window " << window_s
              << " s from its start to the run's end, the batch runner " << batch_s << " s\n";
    RecordProperty("window_seconds", window_s);
    RecordProperty("batch_seconds", std::to_string(batch_s));
}

// A large grid computes beside the window: the File menu opens while it runs (the milliseconds
// from the key press to its popup's map are told, not asserted), also beside two busy
// processes, and saving and closing still work.
TEST_F(EndToEnd, MenuOpensWhileALargeGridRuns) {
    if (xvfb_run.isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
#ifndef VIRURAZ_POPUP_LATENCY
    GTEST_SKIP() << "built without libxcb: the popup's map cannot be watched";
#else
    const Finished run = run_driver(kLargeGridDriver, std::chrono::seconds(270));
    ASSERT_FALSE(run.overran) << "the run under Xvfb did not end";
    const std::string log = run.out + run.err;
    ASSERT_EQ(run.status, 0) << log;
    for (const char* name : {"latency", "latency-loaded"}) {
        const std::vector<std::string> ms = lines_written(name);
        EXPECT_EQ(ms.size(), 5u) << name;
        std::string all;
        for (const std::string& m : ms)
            all += (all.empty() ? "" : " ") + m;
        std::cout << "File menu while 200 x 150 runs, key press to popup (ms)"
                  << (std::string(name) == "latency" ? "" : " beside two busy processes") << ": "
                  << all << "\n";
        RecordProperty(name, all);
    }
    const std::string field = read_bytes(home_dir / "field.txt");
    ASSERT_FALSE(field.empty()) << "the field was not saved\n" << log;
    const std::vector<std::string> lines  = lines_of(field);
    const std::vector<std::string> header = fields_of(lines.front());
    ASSERT_EQ(header.size(), 4u);
    EXPECT_EQ(header[0], "200");
    EXPECT_EQ(header[1], "150");
    EXPECT_EQ(lines.size(), 1u + 200 * 150);
#endif
}

// 録画 in the real window: on, a few steps, off, and the film plays: ffprobe decodes its frames,
// 25 to a second.
TEST_F(EndToEnd, RecordingMakesAFilmThatPlays) {
    if (xvfb_run.isEmpty())
        GTEST_SKIP() << "xvfb-run or xdotool is not installed";
    ASSERT_FALSE(QStandardPaths::findExecutable("ffprobe").isEmpty()) << "ffprobe reads the film";
    const Finished run = run_driver(kFilmDriver, std::chrono::seconds(240));
    ASSERT_FALSE(run.overran) << "the run under Xvfb did not end";
    const std::string log = run.out + run.err;
    ASSERT_EQ(run.status, 0) << log;
    const auto film = home_dir / "street.mp4";
    ASSERT_TRUE(std::filesystem::exists(film)) << "no film was written\n" << log;

    const Finished probed = run_program(
        "/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                             "-show_entries", "stream=codec_name,nb_read_frames:format=duration",
                             "-of", "default=noprint_wrappers=1:nokey=1", film.string()});
    ASSERT_EQ(probed.status, 0) << probed.err;
    const std::vector<std::string> values = lines_of(probed.out); // codec, frames, duration
    ASSERT_EQ(values.size(), 3u) << probed.out;
    EXPECT_EQ(values[0], "h264");
    const long long frames = std::stoll(values[1]);
    EXPECT_GE(frames, 1);
    EXPECT_NEAR(std::stod(values[2]), double(frames) / 25, 0.011);
    std::cout << "two seconds of recording: " << frames << " frames\n";
}

// Without any display the program says so in one line, with the way to run it on a virtual one.
TEST_F(EndToEnd, WithoutADisplayTheProgramSaysHowToRunIt) {
    const Finished run = run_program(VIRURAZ_PROGRAM, {}, {},
                                     {{"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}, {}},
                                     std::chrono::seconds(60));
    ASSERT_FALSE(run.overran);
    EXPECT_EQ(run.signal, 0); // it ended by itself
    EXPECT_EQ(run.status, 1);
    const QString said = QString::fromLocal8Bit(run.err.c_str()).trimmed();
    EXPECT_TRUE(said.contains("no display")) << said.toStdString();
    EXPECT_TRUE(said.contains("xvfb-run -a ")) << said.toStdString();
    EXPECT_EQ(said.count('\n'), 0) << said.toStdString();
}

} // namespace
} // namespace viruraz::testing
