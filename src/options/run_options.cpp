// The shared options: declared, converted and checked once for both programs.
#include "options/run_options.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <tuple>

namespace viruraz::options {

namespace {

constexpr long long kIntMax = std::numeric_limits<int>::max();

// The positive number an option gives.
Result<double> positive_option(const char* option, const std::string& text) {
    const auto value = decimal_number(text);
    if (!value || !(*value > 0))
        return failure(fmt::format("{} (it is \"{}\")", not_positive(option), text));
    return *value;
}

// "a, b or c".
std::string names_of(std::span<const Plot> plots) {
    std::string all;
    for (std::size_t k = 0; k < plots.size(); ++k) {
        if (k > 0)
            all += k + 1 == plots.size() ? " or " : ", ";
        all += plot_entry(plots[k]).name;
    }
    return all;
}

} // namespace

Result<long long> count_option(const char* option, const std::string& text, long long lo,
                               long long hi) {
    const auto value = whole_number(text);
    if (!value || *value < lo || *value > hi)
        return failure(not_a_count(option, lo, hi, "\"" + text + "\""));
    return *value;
}

Result<double> finite_option(const char* option, const std::string& text) {
    const auto value = decimal_number(text);
    if (!value)
        return failure(fmt::format("{} must be a finite number (it is \"{}\")", option, text));
    return *value;
}

RunTexts run_texts(const Params& prm, long long steps) {
    RunTexts in;
    in.nx    = std::to_string(prm.nx);
    in.ny    = std::to_string(prm.ny);
    in.re    = shortest_text(prm.re);
    in.dt    = shortest_text(prm.dt);
    in.gr    = shortest_text(prm.gr);
    in.steps = std::to_string(steps);
    return in;
}

void declare_run(CLI::App& app, RunTexts& in, const RunHelp& help) {
    app.add_option("--nx", in.nx, fmt::format("Nodes around the cylinder, {}..{}", kNxMin, kNxMax))
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--ny", in.ny,
                   fmt::format("Rings from the wall outward, {}..{}", kNyMin, kNyMax))
        ->type_name("N")
        ->capture_default_str();
    in.re_opt = app.add_option("--re", in.re, help.re)->type_name("R")->capture_default_str();
    app.add_option("--dt", in.dt, "Time step (> 0)")->type_name("DT")->capture_default_str();
    app.add_option("--gr", in.gr, "Growth ratio of the radial grid spacing (> 0)")
        ->type_name("G")
        ->capture_default_str();
    app.add_option("--steps", in.steps, help.steps)->type_name("N")->capture_default_str();
}

Result<RunValues> convert_run(const RunTexts& in) {
    RunValues out;
    const auto nx = count_option("--nx", in.nx, kNxMin, kNxMax);
    if (!nx)
        return failure(nx.error());
    out.prm.nx    = int(*nx);
    const auto ny = count_option("--ny", in.ny, kNyMin, kNyMax);
    if (!ny)
        return failure(ny.error());
    out.prm.ny = int(*ny);
    for (const auto& [option, text, value] :
         {std::tuple{"--re", &in.re, &out.prm.re}, std::tuple{"--dt", &in.dt, &out.prm.dt},
          std::tuple{"--gr", &in.gr, &out.prm.gr}}) {
        const auto number = positive_option(option, *text);
        if (!number)
            return failure(number.error());
        *value = *number;
    }
    const auto steps = count_option("--steps", in.steps, 0, kIntMax);
    if (!steps)
        return failure(steps.error());
    out.steps = *steps;
    // The state's own check, the last word on what a run accepts.
    if (auto why = invalid_params(out.prm))
        return failure("--" + *why);
    return out;
}

void declare_load(CLI::App& app, LoadText& in, const std::string& help) {
    in.load_opt = app.add_option("--load", in.load, help)->type_name("FILE");
}

Result<std::string> convert_load(const LoadText& in) {
    if (in.load_opt->count() > 0 && in.load.empty())
        return failure("--load needs a file name");
    return in.load;
}

ViewTexts view_texts(Plot plot, const ViewParams& view) {
    return {std::string(plot_entry(plot).name), shortest_text(view.scale), shortest_text(view.xo),
            shortest_text(view.yo)};
}

void declare_view(CLI::App& app, ViewTexts& in, const ViewHelp& help) {
    app.add_option("--plot", in.plot, help.plot)->type_name("KIND")->capture_default_str();
    app.add_option("--scale", in.scale, "Zoom of " + help.what + " (1 fits the whole grid)")
        ->type_name("S")
        ->capture_default_str();
    app.add_option("--xo", in.xo, "Horizontal position of the cylinder in " + help.what + ", twips")
        ->type_name("X")
        ->capture_default_str();
    app.add_option("--yo", in.yo, "Vertical position of the cylinder in " + help.what + ", twips")
        ->type_name("Y")
        ->capture_default_str();
}

std::string plot_choices(std::span<const Plot> allowed) {
    return allowed.empty() ? plot_names() : names_of(allowed);
}

Result<ViewValues> convert_view(const ViewTexts& in, std::span<const Plot> allowed) {
    ViewValues out;
    const auto plot = plot_named(in.plot);
    if (!plot
        || (!allowed.empty() && std::find(allowed.begin(), allowed.end(), *plot) == allowed.end()))
        return failure(fmt::format("--plot: unknown plot \"{}\": expected {}", in.plot,
                                   plot_choices(allowed)));
    out.plot = *plot;
    for (const auto& [option, text, value] :
         {std::tuple{"--scale", &in.scale, &out.view.scale},
          std::tuple{"--xo", &in.xo, &out.view.xo}, std::tuple{"--yo", &in.yo, &out.view.yo}}) {
        const auto number = finite_option(option, *text);
        if (!number)
            return failure(number.error());
        *value = *number;
    }
    return out;
}

std::optional<int> parse_words(CLI::App& app, int argc, const char* const* argv,
                               const std::string& program) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) { // --help or --version
            app.exit(e);
            return 0;
        }
        fmt::print(stderr, "{}: {}\nRun {} --help for the options.\n", program, e.what(), program);
        return 2;
    }
    return std::nullopt;
}

} // namespace viruraz::options
