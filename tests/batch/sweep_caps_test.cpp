// Solves stopped at their cap of sweeps: counted in the summary line and the summary JSON,
// warned of when they go on past the start-up, and the caps set by --pressure-sweeps and
// --momentum-sweeps, whose defaults are the window's caps.
#include "batch_fixture.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace viruraz::testing {
namespace {

// Steps of a history whose pressure and momentum solves made `pressure` and `momentum` sweeps.
std::pair<long long, long long> capped_rows(const std::string& history, int pressure,
                                            int momentum) {
    long long p = 0, m = 0;
    const auto rows = lines_of(history);
    for (std::size_t k = 1; k < rows.size(); ++k) {
        const auto field = fields_of(rows[k]);
        p += field.at(4) == std::to_string(pressure) ? 1 : 0;
        m += field.at(5) == std::to_string(momentum) ? 1 : 0;
    }
    return {p, m};
}

TEST_F(BatchRun, StepsAtTheSweepCapsAreCountedInTheSummaries) {
    const Finished f = run({"--nx", "21", "--ny", "21", "--dt", "0.1", "--steps", "30", "--history",
                            "h.csv", "--summary", "s.json", "--quiet"});
    ASSERT_EQ(f.status, 0) << f.err;
    const auto [p, m] = capped_rows(read_bytes(at("h.csv")), 150, 30);
    EXPECT_GT(p, 0);
    EXPECT_GT(m, 0);
    EXPECT_TRUE(has(f.err, fmt::format(", sweep caps: pressure {}, momentum {}, ", p, m))) << f.err;
    const auto s = nlohmann::json::parse(read_bytes(at("s.json")));
    EXPECT_EQ(s["pressure_sweep_caps"], p);
    EXPECT_EQ(s["momentum_sweep_caps"], m);
}

struct CapCase {
    const char* name;
    std::vector<std::string> args;
    bool warns;
};

const CapCase kCapCases[] = {
    // Every step at a cap of one sweep, to t = 10.
    {"capped past the start-up",
     {"--nx", "11", "--ny", "11", "--dt", "0.5", "--steps", "20", "--pressure-sweeps", "1"},
     true},
    // The impulsive start of the default run hits the cap in most of its first 100 steps.
    {"capped in the start-up only", {"--steps", "100"}, false},
};

TEST_F(BatchRun, SolvesStillCappedAtTheEndOfARunAreWarnedOf) {
    for (const auto& c : kCapCases) {
        SCOPED_TRACE(c.name);
        auto args = c.args;
        args.push_back("--quiet");
        const Finished f = run(args);
        ASSERT_EQ(f.status, 0) << f.err;
        const bool warned = has(f.err, "the field and its figures are not trustworthy; raise "
                                       "--pressure-sweeps");
        EXPECT_EQ(warned, c.warns) << f.err;
    }
}

TEST_F(BatchRun, SweepCapsAreTheWindowsByDefaultAndOptionsRaiseThem) {
    const std::vector<std::string> grid{"--nx", "21",      "--ny", "21",      "--dt",
                                        "0.1",  "--steps", "20",   "--quiet", "--history"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = grid;
        args.insert(args.end(), more.begin(), more.end());
        const Finished f = run(args);
        EXPECT_EQ(f.status, 0) << f.err;
        return read_bytes(at(more[0]));
    };
    const std::string by_default = with({"a.csv"});
    EXPECT_EQ(with({"b.csv", "--pressure-sweeps", "150", "--momentum-sweeps", "30"}), by_default);
    const auto [p, m] = capped_rows(
        with({"c.csv", "--pressure-sweeps", "400", "--momentum-sweeps", "45"}), 400, 45);
    EXPECT_GT(p, 0); // the solver was given the larger caps
    EXPECT_GT(m, 0);
}

} // namespace
} // namespace viruraz::testing
