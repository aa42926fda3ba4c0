// The measurements as the batch runner gives them: run as the program people start, with its
// force history, probes, wall distribution, summary and the closing figures, and refusing bad
// measurement options before it computes or writes anything.
#include "batch_fixture.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

namespace viruraz::testing {
namespace {

namespace fs = std::filesystem;

class BatchMeasure : public BatchRun {
protected:
    // Runs viruraz-batch --quiet with args in the working folder.
    Finished run(std::vector<std::string> args) {
        args.insert(args.begin(), "--quiet");
        return BatchRun::run(args);
    }
};

TEST_F(BatchMeasure, WritesTheForcesProbesWallAndSummaryOfARun) {
    const Finished f =
        run({"--steps", "120", "--forces", "f.csv", "--history", "h.csv", "--probe", "2,0.5",
             "--probe", " -3 , 1", "--surface", "w.csv", "--summary", "s.json"});
    ASSERT_EQ(f.status, 0) << f.err;

    const auto forces = lines_of(read_bytes(at("f.csv")));
    ASSERT_EQ(forces.size(), 121u);
    EXPECT_EQ(forces[0], "step,t,cd,cl,cd_pressure,cd_friction,cl_pressure,cl_friction,cm");
    EXPECT_EQ(forces[120].rfind("120,1.2,", 0), 0u) << forces[120];

    const auto history = lines_of(read_bytes(at("h.csv")));
    ASSERT_EQ(history.size(), 121u);
    EXPECT_NE(history[0].find(",u_x2_y0.5,v_x2_y0.5,p_x2_y0.5,u_x-3_y1,v_x-3_y1,p_x-3_y1"),
              std::string::npos)
        << history[0];

    const auto wall = lines_of(read_bytes(at("w.csv")));
    ASSERT_EQ(wall.size(), 61u); // rays 1..60
    EXPECT_EQ(wall[0], "angle,cp,wall_shear,cp_mean,wall_shear_mean");

    const auto s = nlohmann::json::parse(read_bytes(at("s.json")));
    EXPECT_EQ(s["run"]["steps"], 120);
    EXPECT_EQ(s["run"]["ended_by"], "steps");
    EXPECT_TRUE(s["figures"]["st"].is_null());
    // The summary's last forces are the last row of the force history.
    const double last_cd = std::stod(forces[120].substr(forces[120].find(',', 6) + 1));
    EXPECT_NEAR(s["figures"]["last_cd"].get<double>(), last_cd, 1e-9 * std::fabs(last_cd));

    // The run's one summary line ends with its figures.
    const auto err = lines_of(f.err);
    ASSERT_FALSE(err.empty());
    EXPECT_NE(err.back().find("120 steps, t = 1.2"), std::string::npos) << f.err;
    EXPECT_NE(err.back().find("; not periodic yet: "), std::string::npos) << f.err;
}

// A steady wake ends the run once its windowed means stop changing, long before the limit
// (a coarse grid and a long time step keep it short).
TEST_F(BatchMeasure, UntilSteadyEndsASteadyRunEarly) {
    const Finished f = run({"--nx", "31", "--re", "20", "--dt", "0.02", "--steps", "15000",
                            "--until-steady", "--summary", "s.json"});
    ASSERT_EQ(f.status, 0) << f.err;
    const auto s = nlohmann::json::parse(read_bytes(at("s.json")));
    EXPECT_EQ(s["run"]["ended_by"], "steady");
    EXPECT_LT(s["run"]["steps"].get<int>(), 15000);
    EXPECT_TRUE(s["figures"]["settled"].get<bool>());
    EXPECT_NE(lines_of(f.err).back().find("; steady over t "), std::string::npos) << f.err;
}

// A run too short to judge gives no steady figure, in its summary line nor in its summary, and
// every mean the summary gives lies within its own range.
TEST_F(BatchMeasure, NoSteadyFigureFromARunTooShortToJudge) {
    for (const char* steps : {"40", "41", "42"}) {
        SCOPED_TRACE(steps);
        const Finished f = run({"--steps", steps, "--summary", "s.json"});
        ASSERT_EQ(f.status, 0) << f.err;
        const auto line = lines_of(f.err).back();
        EXPECT_EQ(line.find("steady"), std::string::npos) << line;
        EXPECT_NE(line.find("too few steps"), std::string::npos) << line;
        const auto s   = nlohmann::json::parse(read_bytes(at("s.json")));
        const auto& fg = s["figures"];
        EXPECT_FALSE(fg["nearly_steady"].get<bool>());
        EXPECT_FALSE(fg["settled"].get<bool>());
        for (const char* c : {"cd", "cl"}) {
            const auto& r = fg["steady"][c];
            EXPECT_LE(r["min"].get<double>(), r["mean"].get<double>()) << c;
            EXPECT_LE(r["mean"].get<double>(), r["max"].get<double>()) << c;
        }
    }
}

struct Refused {
    std::vector<std::string> args;
    const char* says;
};

TEST_F(BatchMeasure, RefusesBadMeasurementOptionsBeforeComputing) {
    fs::create_directories(at("folder"));
    const Refused cases[] = {
        {{"--history", "h.csv", "--probe", "11,0"},
         "--probe 11,0: the point lies outside the grid"},
        {{"--history", "h.csv", "--probe", "0.2,0.1"}, "inside the cylinder"},
        {{"--history", "h.csv", "--probe", "2;1"}, "expected two numbers X,Y"},
        {{"--history", "h.csv", "--probe", "2,y"}, "finite numbers"},
        {{"--probe", "2,1"}, "--probe needs --history"},
        {{"--forces", "same.csv", "--history", "same.csv"}, "name the same file"},
        {{"--summary", "same.json", "--surface", "same.json"}, "name the same file"},
        {{"--surface", "folder"}, "--surface"},
        {{"--force-plot", "missing/f.png"}, "--force-plot"},
        {{"--forces", ""}, "--forces needs a file name"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--steps", "5", "--summary", "s.json"});
        if (c.args[0] == "--summary")
            args.resize(args.size() - 2);
        const Finished f = run(args);
        EXPECT_EQ(f.status, 2);
        EXPECT_NE(f.err.find(c.says), std::string::npos) << f.err;
        // Nothing computed, nothing written.
        for (const auto& e : fs::directory_iterator(work.path()))
            EXPECT_EQ(e.path().filename(), "folder");
    }
}

} // namespace
} // namespace viruraz::testing
