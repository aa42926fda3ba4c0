// Runs of viruraz-batch: the history file, load-then-save, the clock and Reynolds number of a
// loaded field, the progress on stderr, bad --load files (exit 2), the overflow (exit 3) and a
// run ended by a signal, each writing only what it should.
#include "batch_fixture.hpp"
#include "common/state_at_rest.hpp"
#include "resultfile/resultfile.hpp"
#include "solver/solver.hpp"
#include "solver/start.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace viruraz::testing {
namespace {

double number(const std::string& text) {
    double value         = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << text;
    return value;
}

// Whether process pid holds a file of folder open, named or not.
bool has_file_open_in(pid_t pid, const std::filesystem::path& folder) {
    std::error_code ec;
    const std::string prefix = std::filesystem::canonical(folder).string() + "/";
    for (const auto& fd :
         std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid), ec)) {
        const auto to = std::filesystem::read_symlink(fd.path(), ec);
        if (!ec && to.string().rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

// The default set-up, grid and metrics, as the batch runner makes them.
std::unique_ptr<State> default_run() { return start_run(Params{}); }

TEST_F(BatchRun, HistoryHoldsEveryStepInFullPrecision) {
    const Finished f = run({"--steps", "7", "--history", "history.csv", "--quiet"});
    ASSERT_EQ(f.status, 0) << f.err;
    const auto lines = lines_of(read_bytes(at("history.csv")));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "step,t,err,verdict,pressure_sweeps,momentum_sweeps");

    // The same steps computed here: every number must read back to the very same double.
    auto s = default_run();
    for (int k = 1; k <= 7; ++k) {
        SCOPED_TRACE(lines[std::size_t(k)]);
        const StepReport r = advance(*s);
        const auto field   = fields_of(lines[std::size_t(k)]);
        ASSERT_EQ(field.size(), 6u);
        EXPECT_EQ(field[0], std::to_string(k));
        EXPECT_EQ(number(field[1]), s->t);
        EXPECT_EQ(number(field[2]), r.err);
        EXPECT_EQ(field[3], verdict_name(r.verdict));
        EXPECT_EQ(field[4], std::to_string(r.itp));
        EXPECT_EQ(field[5], std::to_string(r.itv));
    }
    // From rest, the first step moves only the outer ring: err² = nx/((ny−3)(nx−3)), one
    // pressure sweep and one momentum sweep.
    EXPECT_EQ(lines[1].substr(0, 7), "1,0.01,");
    EXPECT_NEAR(number(fields_of(lines[1])[2]), std::sqrt(61.0 / 2204), 1e-12);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 12), ",running,1,1");
}

TEST_F(BatchRun, LoadThenSaveWithoutStepsWritesTheSameBytes) {
    ASSERT_EQ(run({"--steps", "3", "--re", "250", "--save", "a.txt", "--quiet"}).status, 0);
    const Finished f = run({"--steps", "0", "--load", "a.txt", "--save", "b.txt"});
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(read_bytes(at("b.txt")), read_bytes(at("a.txt"))); // the file's t and re hold
    // The note that a result file holds one time level, and the summary line.
    ASSERT_EQ(lines_of(f.err).size(), 2u) << f.err;
    EXPECT_TRUE(has(lines_of(f.err)[0], "a.txt holds the field of one time level")) << f.err;
    EXPECT_TRUE(has(f.err, "0 steps")) << f.err;
}

TEST_F(BatchRun, ExplicitReynoldsNumberWinsOverTheLoadedField) {
    ASSERT_EQ(run({"--steps", "3", "--re", "250", "--save", "a.txt", "--quiet"}).status, 0);
    ASSERT_EQ(run({"--steps", "0", "--load", "a.txt", "--re", "50", "--save", "c.txt"}).status, 0);
    const std::string a = read_bytes(at("a.txt")), c = read_bytes(at("c.txt"));
    const auto a_head = fields_of(a.substr(0, a.find('\r')));
    EXPECT_EQ(a_head[3], "250");
    EXPECT_EQ(c.substr(0, c.find('\r')), fmt::format("61,41,{},50", a_head[2]));
    EXPECT_EQ(c.substr(c.find('\r')), a.substr(a.find('\r')));
}

TEST_F(BatchRun, LoadedRunGoesOnFromTheFieldsTimeAndReynoldsNumber) {
    ASSERT_EQ(run({"--steps", "3", "--re", "250", "--save", "a.txt", "--quiet"}).status, 0);
    const Finished f = run({"--steps", "2", "--load", "a.txt", "--save", "d.txt", "--quiet"});
    ASSERT_EQ(f.status, 0) << f.err;

    // The same continuation here: set up with the default Re 100, read the field (which
    // brings Re 250), take its time, two steps.
    auto s          = default_run();
    const auto read = read_result(*s, at("a.txt"));
    ASSERT_TRUE(read.ok()) << read.error();
    s->t = *read;
    advance(*s);
    advance(*s);
    auto d = default_run();
    ASSERT_TRUE(read_result(*d, at("d.txt")).ok());
    const std::string text = read_bytes(at("d.txt"));
    EXPECT_EQ(text.substr(0, text.find('\r')), fmt::format("61,41,{:.17g},250", s->t));
    double worst = 0;
    for (int i = 1; i <= 41; ++i)
        for (int j = 1; j <= 61; ++j)
            worst =
                std::max({worst, std::fabs(d->u(i, j) - s->u(i, j)),
                          std::fabs(d->v(i, j) - s->v(i, j)), std::fabs(d->p(i, j) - s->p(i, j))});
    EXPECT_LE(worst, 1e-12);
}

TEST_F(BatchRun, ProgressAtEveryTenthThenOneSummaryLine) {
    const Finished f = run({"--steps", "20"});
    ASSERT_EQ(f.status, 0) << f.err;
    const auto lines = lines_of(f.err);
    ASSERT_EQ(lines.size(), 11u) << f.err;
    for (int k = 1; k <= 10; ++k)
        EXPECT_TRUE(
            has(lines[std::size_t(k - 1)], fmt::format("step {} of 20 ({}%)", 2 * k, 10 * k)))
            << lines[std::size_t(k - 1)];
    EXPECT_TRUE(has(lines[10], "20 steps, t = 0.2, err = ")) << lines[10];
    EXPECT_TRUE(has(lines[10], ", running, ")) << lines[10];
    EXPECT_TRUE(has(lines[10], " s wall")) << lines[10];

    const Finished quiet = run({"--steps", "20", "--quiet"});
    ASSERT_EQ(quiet.status, 0);
    ASSERT_EQ(lines_of(quiet.err).size(), 1u) << quiet.err;
    EXPECT_EQ(lines_of(quiet.err)[0].substr(0, lines[10].find(" s wall") - 4),
              lines[10].substr(0, lines[10].find(" s wall") - 4));
    EXPECT_EQ(f.out, "");
}

TEST_F(BatchRun, BadLoadFileExitsTwoAndWritesNothing) {
    auto other = state_at_rest(11, 11); // a field of another grid
    ASSERT_EQ(write_result(*other, at("small.txt")), std::nullopt);
    write_bytes(at("words.txt"), "not a result file\r\n");
    write_bytes(at("out.txt"), "an earlier field");
    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"missing.txt", "cannot load missing.txt: cannot open"},
        {"words.txt", "cannot load words.txt: line 1: nx in the header is not a number"},
        {"small.txt", "cannot load small.txt: line 1: the field is for a grid of nx = 11, ny = "
                      "11, but the running grid has nx = 61, ny = 41"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Finished f = run({"--load", c.file, "--save", "out.txt", "--history", "history.csv"});
        EXPECT_EQ(f.status, 2);
        EXPECT_TRUE(has(f.err, c.says)) << f.err;
        EXPECT_EQ(read_bytes(at("out.txt")), "an earlier field");
        EXPECT_EQ(work.names(), (std::vector<std::string>{"out.txt", "small.txt", "words.txt"}));
    }
}

// After an overflow the field is no number: the saved file, the picture and the last VTK files
// are not written, the files that tell the run are, with no steady or periodic figure, and the
// closing message says which is which.
TEST_F(BatchRun, OverflowStopsTheRunAndKeepsTheSavedFile) {
    // A time step of 10 on a coarse 11 × 11 grid diverges within a few steps.
    write_bytes(at("out.txt"), "an earlier field");
    std::filesystem::create_directory(at("vtk"));
    std::vector<std::string> args = {"--nx", "11",      "--ny", "11",     "--dt",
                                     "10",   "--steps", "50",   "--quiet"};
    for (const auto& [option, name] : {std::pair{"--save", "out.txt"},
                                       {"--history", "history.csv"},
                                       {"--summary", "summary.json"},
                                       {"--png", "last.png"},
                                       {"--vtk", "vtk"},
                                       {"--vtk-every", "1"}})
        args.insert(args.end(), {option, name});
    const Finished f = run(args);
    EXPECT_EQ(f.status, 3);
    const auto rows = lines_of(read_bytes(at("history.csv")));
    ASSERT_GE(rows.size(), 2u);
    const auto last = fields_of(rows.back());
    ASSERT_EQ(last.size(), 6u);
    EXPECT_EQ(last[3], "overflow");
    EXPECT_GT(number(last[2]), 10);
    EXPECT_EQ(rows.size() - 1, std::size_t(std::stoi(last[0]))); // nothing after it
    EXPECT_TRUE(has(f.err, fmt::format("overflow at step {} ", last[0]))) << f.err;
    EXPECT_TRUE(has(f.err, "; the run stops here; --save out.txt, --png last.png and the last "
                           "--vtk field and wall are not written (the field is no number); "
                           "--history and --summary are written up to the overflow; the --vtk "
                           "files written before it are kept\n"))
        << f.err;
    EXPECT_TRUE(has(f.err, "; diverged: no steady or periodic figures; last Cd ")) << f.err;
    EXPECT_EQ(read_bytes(at("out.txt")), "an earlier field");
    EXPECT_EQ(work.names(),
              (std::vector<std::string>{"history.csv", "out.txt", "summary.json", "vtk"}));
    EXPECT_FALSE(std::filesystem::exists(at("vtk/wall.vtp")));
    const auto summary = nlohmann::json::parse(read_bytes(at("summary.json")));
    EXPECT_EQ(summary["run"]["ended_by"], "overflow");
    EXPECT_EQ(summary["figures"]["not_periodic_why"], "the flow diverged");
    EXPECT_FALSE(summary["figures"]["nearly_steady"].get<bool>());
    EXPECT_TRUE(summary["figures"]["recirculation_length"].is_null());
    EXPECT_TRUE(summary["figures"]["cd_mean"].is_null());
}

TEST_F(BatchRun, SignalEndsTheRunWritingNothing) {
    write_bytes(at("out.txt"), "an earlier field");
    const auto p = start({"--steps", "100000000", "--save", "out.txt", "--history", "history.csv"});
    // The history's file, open in the working folder (without a name as yet), shows that the
    // run has begun (and its handler is set).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!has_file_open_in(p->pid(), work.path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::kill(p->pid(), SIGINT), 0);
    const Finished f = p->wait();
    EXPECT_EQ(f.status, 128 + SIGINT);
    EXPECT_TRUE(has(f.err, "stopped by signal 2")) << f.err;
    EXPECT_EQ(read_bytes(at("out.txt")), "an earlier field");
    EXPECT_EQ(work.names(), std::vector<std::string>{"out.txt"});
}

// --until-steady with a step so small that its two windows are more than the record holds: the
// run says at once that it will never be judged steady.
TEST_F(BatchRun, UntilSteadyWarnsWhenItsWindowsCannotBeHeld) {
    const std::string warning = "warning: --until-steady compares the last two windows";
    const Finished tiny       = run({"--dt", "1e-5", "--until-steady", "--steps", "1", "--quiet"});
    EXPECT_EQ(tiny.status, 0) << tiny.err;
    EXPECT_TRUE(has(tiny.err, warning
                                  + " of 10 time units, 2000000 steps at dt 1e-05, more than "
                                    "the 409600 steps a run's record holds"))
        << tiny.err;
    const Finished small = run({"--dt", "1e-4", "--until-steady", "--steps", "1", "--quiet"});
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_FALSE(has(small.err, warning)) << small.err;
}

// Frames are written as the run goes on: a signal keeps those written, and says so.
TEST_F(BatchRun, SignalKeepsTheFramesWrittenAndSaysSo) {
    std::filesystem::create_directory(at("frames"));
    const auto p        = start({"--steps", "100000000", "--frames", "frames", "--frame-every", "1",
                                 "--summary", "summary.json"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(at("frames") / "frame_000002.png")
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::kill(p->pid(), SIGINT), 0);
    const Finished f = p->wait();
    EXPECT_EQ(f.status, 128 + SIGINT);
    EXPECT_TRUE(has(f.err, "; nothing written at the end; the --frames files written during the "
                           "run are kept"))
        << f.err;
    EXPECT_TRUE(std::filesystem::exists(at("frames") / "frame_000001.png"));
    EXPECT_EQ(work.names(), std::vector<std::string>{"frames"});
}

} // namespace
} // namespace viruraz::testing
