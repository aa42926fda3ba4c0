// The outputs of a run, each the owner of its file names: which entries of a folder a run will
// replace and whether they can take a finished file; the history file kept or dropped by how
// the run ended.
#include "common/default_state.hpp"
#include "common/scratch.hpp"
#include "run/kept_history.hpp"
#include "run/measure.hpp"
#include "run/observers.hpp"
#include "run/pictures.hpp"
#include "run/vtk_output.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace viruraz::run {
namespace {

using testing::ScratchDir;

TEST(NumberedStep, ReadsOnlyTheNamesOfItsPattern) {
    struct Case {
        const char* name;
        long long want;
    };
    constexpr Case cases[] = {
        {"frame_000100.png", 100}, {"frame_1234567.png", 1234567},       {"frame_.png", 0},
        {"frame_00x100.png", 0},   {"frame_000100.png.tmp", 0},          {"field_000100.vts", 0},
        {"frame_-00100.png", 0},   {"frame_1234567890123456789.png", 0}, // more digits than a step
                                                                         // count has
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numbered_step(c.name, "frame_", ".png"), c.want);
    }
}

// Entries of the folder that no finished file can replace: a FIFO, or a folder.
void plant_fifo(const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }

TEST(Pictures, RefuseOnlyTheFramesTheRunWillWrite) {
    struct Case {
        const char* entry;
        long long steps;
        bool refused;
    };
    // Frames every 10 steps.
    constexpr Case cases[] = {
        {"frame_000010.png", 20, true},  {"frame_000020.png", 20, true},
        {"frame_000030.png", 20, false}, // beyond the last step
        {"frame_000015.png", 20, false}, // not a multiple of 10
        {"frame_10.png", 20, false},     // not a name the run writes
        {"other.png", 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ScratchDir dir;
        plant_fifo(dir / c.entry);
        const Pictures pictures(Plot::vectors, ViewParams{}, "", dir.path().string(), 10);
        const auto why = pictures.targets_unwritable(c.steps);
        EXPECT_EQ(why.has_value(), c.refused) << why.value_or("");
        if (why) {
            EXPECT_NE(why->find("--frames"), std::string::npos) << *why;
        }
    }
}

TEST(VtkOutput, RefusesOnlyTheFilesTheRunWillWrite) {
    struct Case {
        const char* entry;
        long long steps;
        bool refused;
    };
    // Field files every 10 steps and after the last one; the collection and the wall always.
    constexpr Case cases[] = {
        {"field_000010.vts", 25, true},  {"field_000025.vts", 25, true}, // the last step
        {"field_000015.vts", 25, false}, {"field_000030.vts", 25, false}, {"fields.pvd", 25, true},
        {"wall.vtp", 0, true},           {"frame_000010.png", 25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ScratchDir dir;
        std::filesystem::create_directory(dir / c.entry);
        const VtkOutput vtk(dir.path(), 10);
        const auto why = vtk.targets_unwritable(c.steps);
        EXPECT_EQ(why.has_value(), c.refused) << why.value_or("");
        if (why) {
            EXPECT_NE(why->find("--vtk"), std::string::npos) << *why;
        }
    }
}

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(HistoryCsv, KeptAfterItsStepsUnlessASignalEndedTheRun) {
    for (const int signal : {0, 2}) {
        SCOPED_TRACE(signal);
        ScratchDir dir;
        const auto path = dir / "history.csv";
        { std::ofstream(path) << "an earlier history"; }
        auto file = ReplacingFile::create(path);
        ASSERT_TRUE(file.ok()) << file.error();
        HistoryCsv history(std::move(*file), standard_history_columns());
        auto s                         = testing::make_state();
        RunObserver* const observers[] = {&history};
        RunOutcome outcome             = run_steps(*s, 2, observers, nullptr);
        outcome.signal                 = signal;
        EXPECT_EQ(end_run(*s, outcome, observers), std::vector<std::string>{});
        const std::string text = read_text(path);
        if (signal != 0) {
            EXPECT_EQ(text, "an earlier history");
        } else {
            EXPECT_EQ(text.substr(0, text.find('\n')),
                      "step,t,err,verdict,pressure_sweeps,momentum_sweeps");
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
        }
    }
}

// The history a window keeps reads as the batch runner's: the same standard columns, and a
// probe pinned from the start has the columns --probe gives at that point. A probe pinned
// later has empty cells before it; a long run keeps its last rows only.
TEST(KeptHistory, ReadsAsTheBatchRunnersHistory) {
    ScratchDir dir;
    const auto path = dir / "history.csv";
    auto file       = ReplacingFile::create(path);
    ASSERT_TRUE(file.ok()) << file.error();
    auto s = testing::make_state();
    ProbeColumns columns({{2, 0.5, "x2_y0.5"}});
    ASSERT_EQ(columns.locate(*s), std::nullopt);
    auto cols = standard_history_columns();
    for (auto& c : columns.columns())
        cols.push_back(std::move(c));
    HistoryCsv batch(std::move(*file), std::move(cols));
    KeptHistory kept;
    auto early = make_probe(*s, 2, 0.5, "x2_y0.5");
    auto late  = make_probe(*s, -1, 1, "x-1_y1");
    ASSERT_TRUE(early.ok() && late.ok());
    kept.pin(*early);

    Stepper steps(*s, {&batch, &kept});
    steps.start(4);
    steps.step();
    steps.step();
    kept.pin(*late);
    steps.step();
    steps.step();
    EXPECT_EQ(steps.finish(), std::vector<std::string>{});

    std::istringstream want(read_text(path)), got(kept.csv());
    std::string w, g;
    std::getline(want, w);
    std::getline(got, g);
    EXPECT_EQ(g, w + ",u_x-1_y1,v_x-1_y1,p_x-1_y1");
    for (int row = 1; row <= 4; ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(std::getline(want, w) && std::getline(got, g));
        ASSERT_EQ(g.substr(0, w.size()), w); // the steps and the early probe, to the bit
        const std::string rest = g.substr(w.size());
        if (row <= 2)
            EXPECT_EQ(rest, ",,,");
        else
            EXPECT_EQ(std::count(rest.begin(), rest.end(), ','), 3) << rest;
    }
    EXPECT_EQ(kept.probe_series(0).size(), 4u);
    ASSERT_EQ(kept.probe_series(1).size(), 2u);
    EXPECT_EQ(kept.probe_series(1).front().first, s->t - s->dt); // the step after pinning
}

TEST(KeptHistory, ALongRunKeepsItsLastRows) {
    auto s = testing::make_state();
    KeptHistory kept(3);
    auto pr = make_probe(*s, 2, 0.5, "x2_y0.5");
    ASSERT_TRUE(pr.ok());
    Stepper steps(*s, {&kept});
    steps.start(6);
    steps.step();
    steps.step();
    kept.pin(*pr); // before step 3
    for (int n = 0; n < 3; ++n)
        steps.step();
    EXPECT_EQ(kept.rows(), 3u);
    EXPECT_EQ(kept.dropped(), 2u);
    const auto series = kept.probe_series(0);
    ASSERT_EQ(series.size(), 3u); // steps 3, 4 and 5: none of them dropped
    EXPECT_EQ(series.back().first, s->t);
    std::istringstream csv(kept.csv());
    std::string line;
    std::getline(csv, line);
    std::getline(csv, line);
    EXPECT_EQ(line.substr(0, 2), "3,") << line; // the first row held is step 3
    steps.step();
    EXPECT_EQ(kept.probe_series(0).size(), 3u); // step 3's value went with its row
    kept.clear();
    EXPECT_EQ(kept.rows(), 0u);
    EXPECT_TRUE(kept.probes().empty());
}

} // namespace
} // namespace viruraz::run
