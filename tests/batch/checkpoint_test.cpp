// Checkpoints: a run stopped and resumed writes what the uninterrupted run writes, byte for
// byte (the summary but for its wall time and its count of resumes); a checkpoint of another
// version, a damaged or cut one, and an option that contradicts it are refused with nothing
// written.
#include "batch_fixture.hpp"

#include <chrono>
#include <csignal>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

namespace viruraz::testing {
namespace {

namespace fs = std::filesystem;

// Every output of a run, into the folder `in` (relative to the working folder).
std::vector<std::string> outputs(const std::string& in) {
    return {"--save",        in + "/field.txt",
            "--history",     in + "/history.csv",
            "--forces",      in + "/forces.csv",
            "--surface",     in + "/surface.csv",
            "--summary",     in + "/summary.json",
            "--png",         in + "/picture.png",
            "--force-plot",  in + "/forces.png",
            "--frames",      in + "/frames",
            "--frame-every", "50",
            "--vtk",         in + "/vtk",
            "--vtk-every",   "50",
            "--probe",       "2,0.5",
            "--quiet"};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The summary without what differs between a run and its resumed twin by nature.
nlohmann::json comparable_summary(const fs::path& p) {
    auto j = nlohmann::json::parse(read_bytes(p));
    j["run"].erase("wall_time_s");
    j["run"].erase("resumes");
    return j;
}

// Every file under a and b the same, the summary as comparable_summary; the checkpoint aside.
void expect_same_outputs(const fs::path& a, const fs::path& b) {
    std::vector<std::string> names_a, names_b;
    for (const auto& e : fs::recursive_directory_iterator(a))
        if (e.path().filename() != "checkpoint.bin")
            names_a.push_back(fs::relative(e.path(), a).string());
    for (const auto& e : fs::recursive_directory_iterator(b))
        if (e.path().filename() != "checkpoint.bin")
            names_b.push_back(fs::relative(e.path(), b).string());
    std::sort(names_a.begin(), names_a.end());
    std::sort(names_b.begin(), names_b.end());
    ASSERT_EQ(names_a, names_b);
    for (const std::string& name : names_a) {
        SCOPED_TRACE(name);
        if (fs::is_directory(a / name))
            continue;
        if (name == "summary.json")
            EXPECT_EQ(comparable_summary(a / name), comparable_summary(b / name));
        else
            EXPECT_TRUE(read_bytes(a / name) == read_bytes(b / name));
    }
}

class Checkpoints : public BatchRun {
protected:
    void SetUp() override {
        for (const char* d : {"whole", "split"}) {
            fs::create_directories(at(d) / "frames");
            fs::create_directories(at(d) / "vtk");
        }
    }
};

struct SplitCase {
    const char* name;
    // The split a multiple of --vtk-every: a first part that ends elsewhere adds its last field
    // to the VTK folder, as any finished run does.
    int steps, split;
    std::vector<std::string> run;
};

TEST_F(Checkpoints, AResumedRunWritesWhatTheWholeRunWrites) {
    const SplitCase cases[] = {
        {"early", 150, 50, {}},
        // Every step of the impulsive start stops its pressure solve at the cap of sweeps.
        {"in the impulsive start", 120, 100, {"--pressure-sweeps", "20"}},
        // Past the first of the two windows --until-steady compares (10 time units each).
        {"while --until-steady compares",
         600,
         450,
         {"--re", "20", "--dt", "0.05", "--nx", "41", "--ny", "31", "--until-steady"}},
        // Re 200 on a coarse grid: the lift has begun to swing.
        {"lift swinging", 900, 800, {"--re", "200", "--nx", "41", "--ny", "31", "--dt", "0.02"}},
        // The dye's particles go on from the checkpoint as they were: the frames and the
        // picture the same to the bit.
        {"dye", 150, 50, {"--plot", "dye", "--colours", "viridis", "--colour-range", "0,1.2"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const auto whole = run(std::vector<std::string>{"--steps", std::to_string(c.steps)} + c.run
                               + outputs("whole"));
        ASSERT_EQ(whole.status, 0) << whole.err;
        const auto first = run(std::vector<std::string>{"--steps", std::to_string(c.split)} + c.run
                               + outputs("split")
                               + std::vector<std::string>{"--checkpoint", "split/checkpoint.bin"});
        ASSERT_EQ(first.status, 0) << first.err;
        const auto second = run(
            {"--resume", "split/checkpoint.bin", "--steps", std::to_string(c.steps), "--quiet"});
        ASSERT_EQ(second.status, 0) << second.err;
        expect_same_outputs(at("whole"), at("split"));
        EXPECT_EQ(nlohmann::json::parse(read_bytes(at("split/summary.json")))["run"]["resumes"], 1);
        fs::remove_all(at("whole"));
        fs::remove_all(at("split"));
    }
}

// The progress display gathers nothing: a run may be resumed with it or without it.
TEST_F(Checkpoints, ProgressShownOrNotEitherSideOfTheCheckpoint) {
    const auto whole = run({"--steps", "60", "--save", "whole.txt", "--quiet"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const bool first_quiet : {false, true}) {
        SCOPED_TRACE(first_quiet ? "quiet, then shown" : "shown, then quiet");
        std::vector<std::string> first  = {"--steps",   "30",           "--save",
                                           "split.txt", "--checkpoint", "run.ck"};
        std::vector<std::string> second = {"--resume", "run.ck", "--steps", "60"};
        (first_quiet ? first : second).push_back("--quiet");
        ASSERT_EQ(run(first).status, 0);
        const auto resumed = run(second);
        ASSERT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_TRUE(read_bytes(at("split.txt")) == read_bytes(at("whole.txt")));
    }
}

TEST_F(Checkpoints, KilledAtAnyMomentTheRunGoesOnFromItsLastCheckpoint) {
    const std::vector<std::string> run_options = {"--steps", "400", "--nx", "41", "--ny", "31"};
    ASSERT_EQ(run(run_options + outputs("whole")).status, 0);

    std::random_device seed;
    std::mt19937 pick(seed());
    const int delay_ms = std::uniform_int_distribution<int>(0, 400)(pick);
    SCOPED_TRACE(fmt::format("killed {} ms after the first checkpoint", delay_ms));
    auto p = start(run_options + outputs("split")
                   + std::vector<std::string>{"--checkpoint", "split/checkpoint.bin",
                                              "--checkpoint-every", "10"});
    for (int k = 0; k < 6000 && !fs::exists(at("split/checkpoint.bin")); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    ::kill(p->pid(), SIGKILL);
    p->wait();
    ASSERT_TRUE(fs::exists(at("split/checkpoint.bin")));
    const auto resumed = run({"--resume", "split/checkpoint.bin", "--quiet"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    expect_same_outputs(at("whole"), at("split"));
}

TEST_F(Checkpoints, SlurmsWarningWritesTheCheckpointAndTheResumedRunEndsAsTheWholeOne) {
    const std::vector<std::string> run_options = {"--steps", "1500", "--nx", "41", "--ny", "31"};
    ASSERT_EQ(run(run_options + outputs("whole")).status, 0);
    auto p = start(run_options + outputs("split")
                   + std::vector<std::string>{"--checkpoint", "split/checkpoint.bin"});
    // Frames are written as the run goes: the first one says the steps have begun.
    for (int k = 0; k < 6000 && !fs::exists(at("split/frames/frame_000050.png")); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(::kill(p->pid(), SIGUSR1), 0);
    const auto stopped = p->wait();
    ASSERT_EQ(stopped.status, 128 + SIGUSR1) << stopped.err;
    EXPECT_TRUE(has(stopped.err, "checkpoint split/checkpoint.bin written after step"))
        << stopped.err;
    EXPECT_FALSE(fs::exists(at("split/field.txt"))); // the end-of-run outputs wait for the end
    const auto resumed = run({"--resume", "split/checkpoint.bin", "--quiet"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    expect_same_outputs(at("whole"), at("split"));
}

// Flips the byte at offset from the end of the file.
void damage(const fs::path& p, std::size_t from_end) {
    std::string bytes = read_bytes(p);
    bytes[bytes.size() - from_end] ^= 0x40;
    write_bytes(p, bytes);
}

TEST_F(Checkpoints, RefusedWithNothingWritten) {
    ASSERT_EQ(
        run({"--steps", "20", "--checkpoint", "good.bin", "--history", "h.csv", "--quiet"}).status,
        0);
    const std::string good = read_bytes(at("good.bin"));
    struct Case {
        const char* name;
        void (*spoil)(const fs::path&);
        std::vector<std::string> options;
        const char* says;
    };
    const Case cases[] = {
        {"another version",
         [](const fs::path& p) { damage(p, read_bytes(p).size() - 19); },
         {},
         "format version"},
        {"damaged", [](const fs::path& p) { damage(p, 100); }, {}, "damaged"},
        {"cut short",
         [](const fs::path& p) {
             const std::string b = read_bytes(p);
             write_bytes(p, b.substr(0, b.size() / 2));
         },
         {},
         "cut short"},
        {"not a checkpoint",
         [](const fs::path& p) { write_bytes(p, "61,41,0,100\r\n"); },
         {},
         "not a checkpoint"},
        {"another Reynolds number", nullptr, {"--re", "50"}, "--re contradicts the checkpoint"},
        {"another grid", nullptr, {"--nx", "81"}, "--nx contradicts the checkpoint"},
        {"a turning cylinder", nullptr, {"--spin", "0.5"}, "--spin contradicts the checkpoint"},
        {"a kicked start", nullptr, {"--kick"}, "--kick contradicts the checkpoint"},
        {"another output", nullptr, {"--history", "other.csv"}, "--history contradicts"},
        {"an output it had not", nullptr, {"--forces", "f.csv"}, "--forces contradicts"},
        {"fewer steps than made", nullptr, {"--steps", "10"}, "--steps 10 is fewer than the 20"},
        {"a field as well", nullptr, {"--load", "h.csv"}, "--load and --resume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(at("ck.bin"), good);
        if (c.spoil != nullptr)
            c.spoil(at("ck.bin"));
        const std::string before = read_bytes(at("h.csv"));
        const auto f = run(std::vector<std::string>{"--resume", "ck.bin", "--quiet"} + c.options);
        EXPECT_EQ(f.status, 2) << f.err;
        EXPECT_EQ(lines_of(f.err).size(), 1u) << f.err;
        EXPECT_TRUE(has(f.err, c.says)) << f.err;
        EXPECT_EQ(read_bytes(at("h.csv")), before);
        EXPECT_FALSE(fs::exists(at("other.csv")) || fs::exists(at("f.csv")));
    }
    // Options that agree with the checkpoint, and those a resumed run may change, are taken.
    write_bytes(at("ck.bin"), good);
    const auto f = run({"--resume", "ck.bin", "--re", "100", "--nx", "61", "--spin", "0",
                        "--history", "h.csv", "--steps", "30", "--quiet"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(lines_of(read_bytes(at("h.csv"))).size(), 31u);
}

} // namespace
} // namespace viruraz::testing
