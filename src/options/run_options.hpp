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
#include <string_view>
#include <variant>

namespace viruraz::options {

// The run parameters as typed, and CLI11's record of --re.
struct RunTexts {
    std::string nx, ny, re, dt, gr, steps;
    std::string spin;            // surface speed of the cylinder (--spin)
    bool kick           = false; // --kick
    CLI::Option* re_opt = nullptr;
};

// The help of --re and --steps, which say what each program does with them.
struct RunHelp {
    std::string re, steps;
};

// The texts of the parameters prm and the step count steps.
RunTexts run_texts(const Params& prm, long long steps);

// Declares --nx, --ny, --re, --dt, --gr, --steps, --spin and --kick, in that order.
void declare_run(CLI::App& app, RunTexts& in, const RunHelp& help);

// The parameters and the step count the texts give (nstep left as it is).
struct RunValues {
    Params prm;
    long long steps = 0;
};

// The run parameters, as a refusal names them.
enum class RunParam { nx, ny, re, dt, gr, steps };

// Why the texts of a run give no run: the parameter refused and what it would take, for a
// message in the words of whoever shows it (the options' English, the window's own).
struct RunRefusal {
    enum class Why {
        not_a_count,  // not a whole number from lo to hi
        not_positive, // not a finite number greater than 0
        too_small,    // re or dt below kSmallestRate
        no_grid,      // gr gives rings that coincide or overflow
        shrinks,      // gr < 1: each spacing narrower than the one before
        too_far,      // the outer ring beyond kFarthestRing diameters
    };
    Why why        = Why::not_a_count;
    RunParam param = RunParam::nx;
    std::string text;         // the text refused (not_a_count, not_positive)
    long long lo = 0, hi = 0; // the counts accepted (not_a_count)
    double gr    = 0;         // the grid refused (no_grid, shrinks, too_far)
    int ny       = 0;
    double outer = 0;         // its outer ring's radius in diameters (shrinks, too_far)
    std::string suggested_gr; // a gr that puts that ring kSuggestedRing out (shrinks, too_far)
};

// The run the texts give, or why not: the checks of both programs' options and of the window's
// new run, in the order of the parameters, the grid last.
std::variant<RunValues, RunRefusal> read_run(const RunTexts& in);

// The refusal as a line of English naming the parameter as `name`: "--gr = 0.5 ...".
std::string refusal_text(const RunRefusal& r, std::string_view name);

// The growth ratio (≥ 1) that puts ring ny `radius` diameters from the centre, as the shortest
// text whose own ring lies within 1 % of it: "1.0405".
std::string growth_ratio_for(int ny, double radius);

// read_run with the options' names in its message, and the rotation of --spin and --kick.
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

// The colours of the plots as typed: --colours MAP and --colour-range LO,HI (empty: the plot's
// own range in every frame).
struct ColourTexts {
    std::string colours = "classic", range;
};

// Declares --colours and --colour-range, in that order; `what` names the pictures.
void declare_colours(CLI::App& app, ColourTexts& in, const std::string& what);

struct ColourValues {
    ColourMap colours = ColourMap::classic;
    std::optional<ColourRange> range;
};
// The map and the range, or why not, naming the option.
Result<ColourValues> convert_colours(const ColourTexts& in);

// The words of the command line into the texts. The exit status when the program ends here:
// 0 after --help or --version (printed on stdout), 2 after a message on stderr that begins with
// the program's name and ends with where the options are told.
std::optional<int> parse_words(CLI::App& app, int argc, const char* const* argv,
                               const std::string& program);

// --threads N: the threads a run's solves may use. The momentum solve uses two at most (u and v
// side by side), and goes back to one while the second does not pay.
inline constexpr long long kMostThreads = 64;
void declare_threads(CLI::App& app, std::string& text);
Result<int> convert_threads(const std::string& text);

// The count an option gives, between lo and hi.
Result<long long> count_option(const char* option, const std::string& text, long long lo,
                               long long hi);

// The finite number an option gives.
Result<double> finite_option(const char* option, const std::string& text);

} // namespace viruraz::options
