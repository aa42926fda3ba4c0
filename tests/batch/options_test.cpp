// The command line of viruraz-batch: --help, --version and --print-defaults, and every kind of
// bad option or output path refused with exit status 2 before anything is computed or written.
#include "batch_fixture.hpp"
#include "state/numeric.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>

namespace viruraz::testing {
namespace {

TEST_F(BatchRun, HelpListsEveryOption) {
    const Finished f = run({"--help"});
    EXPECT_EQ(f.status, 0);
    EXPECT_TRUE(has(f.out, "Usage: viruraz-batch")) << f.out;
    for (const char* option :
         {"--nx", "--ny", "--re", "--dt", "--gr", "--steps", "--load", "--save", "--history",
          "--quiet", "--version", "--help", "--print-defaults"})
        EXPECT_TRUE(has(f.out, option)) << option;
    EXPECT_EQ(f.err, "");
    EXPECT_TRUE(work.names().empty());
}

TEST_F(BatchRun, VersionIsOneZeroZero) {
    const Finished f = run({"--version"});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, "1.0.0\n");
    EXPECT_TRUE(work.names().empty());
}

// The defaults the help shows, {"nx": "61", "frame_every": "100", ...}: "--frame-every N=100".
std::map<std::string, std::string> help_defaults(const std::string& help) {
    static const std::regex option(R"(^ +--([a-z-]+) [A-Z.]+=(\S+))");
    std::map<std::string, std::string> found;
    for (const std::string& line : lines_of(help)) {
        std::smatch m;
        if (std::regex_search(line, m, option)) {
            std::string name = m[1];
            std::replace(name.begin(), name.end(), '-', '_');
            found[name] = m[2];
        }
    }
    return found;
}

// The values of a flat JSON object as written, {"nx": "61", "plot": "vectors", ...}.
std::map<std::string, std::string> written_values(const std::string& json) {
    static const std::regex entry(R"re("([a-z_]+)": "?([^",\n]+)"?)re");
    std::map<std::string, std::string> found;
    for (std::sregex_iterator it(json.begin(), json.end(), entry), end; it != end; ++it)
        found[(*it)[1]] = (*it)[2];
    return found;
}

TEST_F(BatchRun, PrintDefaultsGivesEveryDefaultOfTheHelpAsJson) {
    const Finished f = run({"--print-defaults"});
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(f.err, "");
    EXPECT_TRUE(work.names().empty());
    const auto doc = nlohmann::json::parse(f.out); // throws, failing the test, if it is no JSON
    ASSERT_TRUE(doc.is_object());
    const auto written = written_values(f.out);
    EXPECT_EQ(written.size(), doc.size());
    EXPECT_EQ(written, help_defaults(run({"--help"}).out));
    for (const auto& [name, value] : doc.items()) {
        SCOPED_TRACE(name);
        if (value.is_number()) // the shortest text that reads back to the value
            EXPECT_EQ(written.at(name), shortest_text(value.get<double>()));
        else
            EXPECT_TRUE(value.is_string());
    }
}

// Given back as options, the printed defaults change nothing in any output of a run: each one
// is the value a run without it uses.
TEST_F(BatchRun, PrintedDefaultsGivenBackChangeNothing) {
    const Finished printed = run({"--print-defaults"});
    ASSERT_EQ(printed.status, 0);
    // The film's options go back with a film of their own: a film cannot go with --checkpoint.
    std::vector<std::string> given, film_given;
    for (const auto& [name, text] : written_values(printed.out)) {
        std::string option = "--" + name;
        std::replace(option.begin(), option.end(), '_', '-');
        auto& into = name.rfind("film_", 0) == 0 ? film_given : given;
        into.insert(into.end(), {option, text});
    }
    EXPECT_EQ(film_given.size(), 4u);
    const auto outputs = [&](const std::string& tag, std::vector<std::string> args) {
        std::filesystem::create_directory(at("frames-" + tag));
        std::filesystem::create_directory(at("vtk-" + tag));
        args.insert(args.end(),
                    {"--quiet", "--frames", "frames-" + tag, "--vtk", "vtk-" + tag, "--history",
                     tag + ".csv", "--save", tag + ".txt", "--checkpoint", tag + ".ck"});
        const Finished f = run(args);
        EXPECT_EQ(f.status, 0) << f.err;
        return std::map<std::string, std::string>{
            {"history", read_bytes(at(tag + ".csv"))},
            {"result file", read_bytes(at(tag + ".txt"))},
            {"frame", read_bytes(at("frames-" + tag) / "frame_000100.png")},
            {"VTK field", read_bytes(at("vtk-" + tag) / "field_000100.vts")}};
    };
    const auto by_default = outputs("a", {});
    const auto given_back = outputs("b", given);
    for (const auto& [file, bytes] : by_default) {
        EXPECT_FALSE(bytes.empty()) << file;
        EXPECT_TRUE(given_back.at(file) == bytes) << file << " differs";
    }
    const auto film = [&](const std::string& name, std::vector<std::string> args) {
        args.insert(args.end(), {"--quiet", "--steps", "30", "--film", name});
        const Finished f = run(args);
        EXPECT_EQ(f.status, 0) << f.err;
        return read_bytes(at(name));
    };
    const std::string film_by_default = film("a.gif", {});
    EXPECT_FALSE(film_by_default.empty());
    EXPECT_TRUE(film("b.gif", film_given) == film_by_default) << "the film differs";
}

struct BadOption {
    std::vector<std::string> args;
    const char* says;
};

const BadOption kBadOptions[] = {
    {{"--nx", "3"}, "--nx must be a whole number from 4 to 299 (it is \"3\")"},
    {{"--nx", "300"}, "--nx must be a whole number from 4 to 299"},
    {{"--nx", "61.5"}, "--nx must be a whole number from 4 to 299"},
    {{"--nx", "abc"}, "--nx must be a whole number from 4 to 299"},
    {{"--nx", "99999999999999999999"}, "--nx must be a whole number from 4 to 299"},
    {{"--ny", "3"}, "--ny must be a whole number from 4 to 500"},
    {{"--ny", "501"}, "--ny must be a whole number from 4 to 500"},
    {{"--re", "0"}, "--re must be a finite number greater than 0 (it is \"0\")"},
    {{"--re", "-100"}, "--re must be a finite number greater than 0"},
    {{"--re", "nan"}, "--re must be a finite number greater than 0"},
    {{"--re", "inf"}, "--re must be a finite number greater than 0"},
    {{"--re", "1e999"}, "--re must be a finite number greater than 0"},
    {{"--re", "1,5"}, "--re must be a finite number greater than 0"},
    {{"--dt", "0"}, "--dt must be a finite number greater than 0"},
    {{"--dt", "-0.01"}, "--dt must be a finite number greater than 0"},
    {{"--re", "1e-310"}, "--re must be a finite number from 1e-300 up"},
    {{"--dt", "1e-310"}, "--dt must be a finite number from 1e-300 up"},
    {{"--gr", "0"}, "--gr must be a finite number greater than 0"},
    {{"--gr", "-1.155"}, "--gr must be a finite number greater than 0"},
    {{"--gr", "nan"}, "--gr must be a finite number greater than 0"},
    {{"--gr", "1e10"}, "--gr = 1e+10 gives no grid of 41 rings: each ring must lie beyond"},
    {{"--gr", "1e-300"}, "--gr = 1e-300 gives no grid of 41 rings"},
    {{"--nx", "200", "--ny", "150"},
     "--gr = 1.155 puts the outer of 150 rings 6.81e+07 diameters from the centre, beyond the "
     "10000 a run accepts (--gr 1.0332 puts it about 20 diameters out)"},
    {{"--gr", "0.5"}, "--gr = 0.5 narrows each ring spacing outward"},
    {{"--scale", "0"}, "--scale must be a number from 0.01 to 1e+06"},
    {{"--scale", "1e300"}, "--scale must be a number from 0.01 to 1e+06"},
    {{"--xo", "1e300"}, "--xo must be a number of twips from -1e+09 to 1e+09"},
    {{"--steps", "-1"}, "--steps must be a whole number from 0 to 2147483647"},
    {{"--pressure-sweeps", "0"}, "--pressure-sweeps must be a whole number from 1 to 1000000"},
    {{"--momentum-sweeps", "30.5"}, "--momentum-sweeps must be a whole number from 1 to 1000000"},
    {{"--threads", "0"}, "--threads must be a whole number from 1 to 64"},
    {{"--threads", "two"}, "--threads must be a whole number from 1 to 64"},
    {{"--steps", "1.5"}, "--steps must be a whole number from 0 to 2147483647"},
    {{"--steps", "2147483648"}, "--steps must be a whole number from 0 to 2147483647"},
    {{"--nx", "61", "--nx", "81"}, "--nx"},
    {{"--bogus"}, "--bogus"},
    {{"surplus"}, "surplus"},
    {{"--nx"}, "--nx"},
    {{"--save", ""}, "--save needs a file name"},
    {{"--load", ""}, "--load needs a file name"},
};

TEST_F(BatchRun, BadOptionExitsTwoNamingItAndWritesNothing) {
    for (const auto& c : kBadOptions) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        // Outputs asked for, then the bad option (last, for a value that is missing).
        std::vector<std::string> args{"--history", "history.csv"};
        if (c.args[0] != "--save")
            args.insert(args.end(), {"--save", "out.txt"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Finished f = run(args);
        EXPECT_EQ(f.status, 2);
        EXPECT_TRUE(has(f.err, c.says)) << f.err;
        EXPECT_EQ(f.out, "");
        EXPECT_TRUE(work.names().empty());
    }
}

// Values at the edges of what the options accept give a run that ends as runs end: with its
// summary, exit 0 or the overflow verdict's 3, never a crash.
TEST_F(BatchRun, ParametersAtTheEdgesOfTheirRangesEndNormally) {
    const std::vector<std::string> kEdges[] = {
        {"--dt", "1e-20"}, {"--dt", "1e-300"}, {"--re", "1e-300"},
        {"--re", "1e300"}, {"--dt", "1e300"},
    };
    for (const auto& edge : kEdges) {
        SCOPED_TRACE(edge[0] + " " + edge[1]);
        std::vector<std::string> args{"--nx",      "11",          "--ny",    "11",
                                      "--steps",   "3",           "--quiet", "--until-steady",
                                      "--summary", "summary.json"};
        args.insert(args.end(), edge.begin(), edge.end());
        const Finished f = run(args);
        EXPECT_TRUE(f.status == 0 || f.status == 3) << f.status << f.err;
        EXPECT_TRUE(has(f.err, "step")) << f.err;
    }
}

struct BadOutput {
    std::vector<std::string> args;
    const char* says;
};

const BadOutput kBadOutputs[] = {
    {{"--save", "missing/out.txt"}, "cannot write --save missing/out.txt"},
    {{"--history", "missing/history.csv"}, "cannot write --history missing/history.csv"},
    {{"--save", "folder"}, "folder: is a folder"},
    {{"--history", "folder"}, "folder: is a folder"},
    {{"--save", "same.csv", "--history", "./same.csv"}, "--history and --save name the same"},
    {{"--load", "kept.txt", "--history", "kept.txt"}, "--history names the --load file"},
};

TEST_F(BatchRun, UnwritableOutputExitsTwoBeforeTheRun) {
    std::filesystem::create_directory(at("folder"));
    write_bytes(at("kept.txt"), "a field to keep");
    for (const auto& c : kBadOutputs) {
        SCOPED_TRACE(c.args[1]);
        const Finished f = run(c.args);
        EXPECT_EQ(f.status, 2);
        EXPECT_TRUE(has(f.err, c.says)) << f.err;
        EXPECT_TRUE(has(f.err, "nothing computed")) << f.err;
        EXPECT_EQ(work.names(), (std::vector<std::string>{"folder", "kept.txt"}));
        EXPECT_EQ(read_bytes(at("kept.txt")), "a field to keep");
    }
}

} // namespace
} // namespace viruraz::testing
