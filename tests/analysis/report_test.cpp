// The text forms of the measurements: CSV columns, the one-line summary and the JSON summary.
#include "analysis/report.hpp"
#include "common/flow_state.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

namespace viruraz {
namespace {

TEST(ForcesCsv, ColumnsAndARow) {
    EXPECT_EQ(forces_csv_header(),
              "step,t,cd,cl,cd_pressure,cd_friction,cl_pressure,cl_friction,cm");
    Forces f{1.375, -0.25, 1.0, 0.375, -0.2, -0.05, -0.125};
    EXPECT_EQ(forces_csv_row(7, 0.07, f), "7,0.07,1.375,-0.25,1,0.375,-0.2,-0.05,-0.125");
}

TEST(ProbeCsv, ThreeColumnsPerProbeNamedAfterThePoint) {
    auto s = testing::grid_state();
    testing::lay_flow(*s, [](double x, double y) { return testing::Flow{x, y, 2.0}; });
    const std::vector<Probe> probes = {*make_probe(*s, "2,0"), *make_probe(*s, "-1.5, 0.5")};
    EXPECT_EQ(probe_csv_header(probes),
              "u_x2_y0,v_x2_y0,p_x2_y0,u_x-1.5_y0.5,v_x-1.5_y0.5,p_x-1.5_y0.5");
    EXPECT_EQ(probe_csv_values(*s, std::span(probes).first(1)), "2,0,2");
}

Figures periodic_figures() {
    Figures fg;
    fg.shedding.periodic = true;
    fg.shedding.st       = 0.16804;
    fg.shedding.cycles   = 14;
    fg.shedding.cd_mean  = 1.3712;
    fg.shedding.cd_ampl  = 0.0093;
    fg.shedding.cl_ampl  = 0.3381;
    fg.shedding.onset_t  = 81.5;
    return fg;
}

Figures steady_figures_of_re40() {
    Figures fg;
    fg.settled                 = true;
    fg.shedding.why            = "not periodic yet: the smoothed lift stays within ±0.05";
    fg.steady.t_from           = 75;
    fg.steady.t_to             = 150;
    fg.steady.cd               = {1.6491, 1.649, 1.6493};
    fg.steady.length           = Range{2.1047, 2.104, 2.105};
    fg.steady.separation_upper = Range{53.65, 53.6, 53.7};
    fg.steady.separation_lower = Range{53.64, 53.6, 53.7};
    fg.last                    = {1.62, 0.009, 1.05, 0.57, 0.009, 0};
    return fg;
}

TEST(SummaryLine, PeriodicSteadyOrNeither) {
    EXPECT_EQ(summary_line(periodic_figures(), false),
              "St 0.168 over 14 cycles, Cd 1.37 ± 0.01, Cl ± 0.34");
    EXPECT_EQ(summary_line(steady_figures_of_re40(), false),
              "steady over t 75–150: Cd 1.649, L/D 2.10, separation 53.6° / 53.6°");
    Figures drifting = steady_figures_of_re40();
    drifting.settled = false;
    EXPECT_EQ(summary_line(drifting, false),
              "not periodic yet: the smoothed lift stays within ±0.05; last Cd 1.620, Cl 0.009");
    Figures nearly       = drifting;
    nearly.nearly_steady = true;
    EXPECT_EQ(summary_line(nearly, false), "nearly steady over t 75–150: Cd 1.649 (1.649–1.649), "
                                           "L/D 2.10, separation 53.6° / 53.6°");
    // The converged verdict is a steady flow whatever the windows say.
    EXPECT_EQ(summary_line(drifting, true).rfind("steady over t 75–150", 0), 0u);
    Figures attached                 = steady_figures_of_re40();
    attached.steady.length           = Range{};
    attached.steady.separation_upper = std::nullopt;
    attached.steady.separation_lower = std::nullopt;
    EXPECT_EQ(summary_line(attached, false),
              "steady over t 75–150: Cd 1.649, L/D 0.00, separation none / none");
}

nlohmann::json summary_of(const Figures& fg) {
    auto s = testing::grid_state();
    RunInfo run{Params{}, 30000, 300, "running", "steps", 35.5};
    std::ostringstream out;
    write_summary_json(out, run, fg, *s);
    return nlohmann::json::parse(out.str());
}

// A run that overflowed, whatever its record made of it (periodic, nearly steady, a bubble of
// some length): no steady or periodic figure, only the last forces, in the line and the JSON.
TEST(DivergedFigures, KeepOnlyTheLastForces) {
    Figures blown        = periodic_figures();
    const Figures steady = steady_figures_of_re40();
    blown.steady         = steady.steady;
    blown.steady.length  = Range{8.7e+30, 1, 1.7e+31};
    blown.settled        = true;
    blown.nearly_steady  = true;
    blown.last           = {std::nan(""), std::nan(""), 0, 0, 0, 0};
    const Figures fg     = diverged_figures(blown);
    EXPECT_EQ(summary_line(fg, false),
              "diverged: no steady or periodic figures; last Cd nan, Cl nan");
    const auto summary = summary_of(fg);
    const auto& f      = summary["figures"];
    for (const char* key :
         {"st", "st_spread", "periodic_from_t", "periodic_to_t", "cd_mean", "cl_mean",
          "cd_amplitude", "cl_amplitude", "last_cd", "last_cl", "onset_t", "recirculation_length",
          "separation_upper_deg", "separation_lower_deg"})
        EXPECT_TRUE(f[key].is_null()) << key;
    EXPECT_EQ(f["cycles"], 0);
    EXPECT_EQ(f["not_periodic_why"], "the flow diverged");
    EXPECT_FALSE(f["settled"].get<bool>());
    EXPECT_FALSE(f["nearly_steady"].get<bool>());
    for (const char* key : {"recirculation_length", "separation_upper_deg", "separation_lower_deg",
                            "cd_pressure", "cp_base"})
        EXPECT_TRUE(f["steady"][key].is_null()) << key;
    for (const char* part : {"mean", "min", "max"})
        EXPECT_TRUE(f["steady"]["cd"][part].is_null()) << part;
    // The window's bounds stay numbers, as the summary's keys promise.
    EXPECT_EQ(f["steady"]["t_from"], 75);
}

TEST(SummaryJson, FiguresThatExistAreNumbersTheOthersNull) {
    const auto periodic = summary_of(periodic_figures());
    EXPECT_EQ(periodic["parameters"]["nx"], 61);
    EXPECT_EQ(periodic["run"]["steps"], 30000);
    EXPECT_EQ(periodic["run"]["verdict"], "running");
    EXPECT_DOUBLE_EQ(periodic["run"]["wall_time_s"].get<double>(), 35.5);
    EXPECT_DOUBLE_EQ(periodic["figures"]["st"].get<double>(), 0.16804);
    EXPECT_EQ(periodic["figures"]["cycles"], 14);
    EXPECT_DOUBLE_EQ(periodic["figures"]["cl_amplitude"].get<double>(), 0.3381);
    EXPECT_DOUBLE_EQ(periodic["figures"]["onset_t"].get<double>(), 81.5);
    EXPECT_TRUE(periodic["figures"]["not_periodic_why"].is_null());

    const auto steady = summary_of(steady_figures_of_re40());
    const auto& f     = steady["figures"];
    for (const char* key : {"st", "st_spread", "cd_amplitude", "cl_amplitude", "onset_t"})
        EXPECT_TRUE(f[key].is_null()) << key;
    EXPECT_DOUBLE_EQ(f["cd_mean"].get<double>(), 1.6491);
    EXPECT_DOUBLE_EQ(f["recirculation_length"].get<double>(), 2.1047);
    EXPECT_DOUBLE_EQ(f["separation_upper_deg"].get<double>(), 53.65);
    EXPECT_DOUBLE_EQ(f["steady"]["cd"]["max"].get<double>(), 1.6493);
    EXPECT_EQ(f["cp_reference"]["ray"], 31);

    Figures beyond        = steady_figures_of_re40();
    beyond.steady.length  = std::nullopt;
    beyond.steady.cd.mean = std::nan("");
    const auto b          = summary_of(beyond);
    EXPECT_TRUE(b["figures"]["recirculation_length"].is_null());
    EXPECT_TRUE(b["figures"]["cd_mean"].is_null()); // never a NaN in the document
}

} // namespace
} // namespace viruraz
