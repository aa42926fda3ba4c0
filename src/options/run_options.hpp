// The options both programs take, declared and converted by the same code: the run parameters
// (--nx, --ny, --re, --dt, --gr, --steps), the result file to start from (--load), and the plot
// and its view (--plot, --scale, --xo, --yo). Numbers are taken as text and converted here, so
// that each message names the option and the range it accepts, and "." is the decimal separator
// whatever the locale. The help texts are each program's own.
#pragma once

#include "display/plots.hpp"
#include "state/params.hpp"

#include <CLI/CLI.hpp>
#include <optional>
#include <span>
#include <string>

namespace viruraz::options {

// The run parameters as typed, and CLI11's record of --re.
struct RunTexts {
    std::string nx, ny, re, dt, gr, steps;
    CLI::Option* re_opt = nullptr;
};

// The help of --re and --steps, which say what each program does with them.
struct RunHelp {
    std::string re, steps;
};

// The texts of the parameters prm and the step count steps.
RunTexts run_texts(const Params& prm, long long steps);

// Declares --nx, --ny, --re, --dt, --gr and --steps, in that order.
void declare_run(CLI::App& app, RunTexts& in, const RunHelp& help);

// The parameters and the step count the texts give (nstep left as it is), or why not.
struct RunValues {
    Params prm;
    long long steps = 0;
};
Result<RunValues> convert_run(const RunTexts& in);

// --load FILE.
struct LoadText {
    std::string load;
    CLI::Option* load_opt = nullptr;
};
void declare_load(CLI::App& app, LoadText& in, const std::string& help);
Result<std::string> convert_load(const LoadText& in);

// The plot and its view as typed.
struct ViewTexts {
    std::string plot, scale, xo, yo;
};

// The help of --plot, and the noun the view options speak of ("the pictures").
struct ViewHelp {
    std::string plot, what;
};

ViewTexts view_texts(Plot plot, const ViewParams& view);

// Declares --plot, --scale, --xo and --yo, in that order.
void declare_view(CLI::App& app, ViewTexts& in, const ViewHelp& help);

struct ViewValues {
    Plot plot = Plot::vectors;
    ViewParams view;
};
// The plot must be one of allowed (every plot when empty).
Result<ViewValues> convert_view(const ViewTexts& in, std::span<const Plot> allowed = {});

// The plots allowed, as a list for messages and help: "vectors, isobars or vorticity".
std::string plot_choices(std::span<const Plot> allowed);

// The words of the command line into the texts. The exit status when the program ends here:
// 0 after --help or --version (printed on stdout), 2 after a message on stderr that begins with
// the program's name and ends with where the options are told.
std::optional<int> parse_words(CLI::App& app, int argc, const char* const* argv,
                               const std::string& program);

// The count an option gives, between lo and hi.
Result<long long> count_option(const char* option, const std::string& text, long long lo,
                               long long hi);

// The finite number an option gives.
Result<double> finite_option(const char* option, const std::string& text);

} // namespace viruraz::options
