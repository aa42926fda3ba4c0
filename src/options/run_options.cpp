// The shared options: declared, converted and checked once for both programs.
#include "options/run_options.hpp"

#include "grid/grid.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <tuple>

namespace viruraz::options {

namespace {

constexpr long long kIntMax = std::numeric_limits<int>::max();

using Reading = std::variant<RunValues, RunRefusal>;

RunRefusal refusal(RunRefusal::Why why, RunParam param, const std::string& text, long long lo = 0,
                   long long hi = 0) {
    RunRefusal r;
    r.why   = why;
    r.param = param;
    r.text  = text;
    r.lo    = lo;
    r.hi    = hi;
    return r;
}

// The whole number a parameter's text gives, from lo to hi.
std::variant<long long, RunRefusal> count_of(RunParam param, const std::string& text, long long lo,
                                             long long hi) {
    const auto value = whole_number(text);
    if (!value || *value < lo || *value > hi)
        return refusal(RunRefusal::Why::not_a_count, param, text, lo, hi);
    return *value;
}

// The finite number greater than 0 a parameter's text gives.
std::variant<double, RunRefusal> positive_of(RunParam param, const std::string& text) {
    const auto value = decimal_number(text);
    if (!value || !(*value > 0))
        return refusal(RunRefusal::Why::not_positive, param, text);
    return *value;
}

// The refusal of the grid that gr and ny make.
RunRefusal grid_refusal(RunRefusal::Why why, const Params& prm) {
    RunRefusal r = refusal(why, RunParam::gr, shortest_text(prm.gr));
    r.gr         = prm.gr;
    r.ny         = prm.ny;
    if (why != RunRefusal::Why::no_grid) {
        r.outer        = ring_radius(prm.ny, prm.gr);
        r.suggested_gr = growth_ratio_for(prm.ny, kSuggestedRing);
    }
    return r;
}

// A view value: finite, from least to most in size.
Result<double> view_option(const char* option, const std::string& text, double least, double most,
                           const char* accepted) {
    const auto value = finite_option(option, text);
    if (!value)
        return value;
    if (!(std::fabs(*value) >= least && std::fabs(*value) <= most))
        return failure(fmt::format("{} must be {} (it is \"{}\")", option, accepted, text));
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

void declare_threads(CLI::App& app, std::string& text) {
    app.add_option("--threads", text,
                   fmt::format("Threads the solve may use, 1..{}: with 2 or more, u and v of the "
                               "momentum solve side by side, where the second thread pays",
                               kMostThreads))
        ->type_name("N")
        ->capture_default_str();
}

Result<int> convert_threads(const std::string& text) {
    const auto n = count_option("--threads", text, 1, kMostThreads);
    if (!n)
        return failure(n.error());
    return int(*n);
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
    in.spin  = shortest_text(prm.spin);
    in.kick  = prm.kick;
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
    app.add_option("--gr", in.gr,
                   fmt::format("Growth ratio of the radial grid spacing, 1 or more, with the "
                               "outer ring at most {:g} diameters from the centre",
                               kFarthestRing))
        ->type_name("G")
        ->capture_default_str();
    app.add_option("--steps", in.steps, help.steps)->type_name("N")->capture_default_str();
    app.add_option("--spin", in.spin,
                   fmt::format("Turn the cylinder counter-clockwise (clockwise if negative) with "
                               "this surface speed in units of the stream's, {:g} to {:g}",
                               -kMostSpin, kMostSpin))
        ->type_name("A")
        ->capture_default_str();
    app.add_flag("--kick", in.kick,
                 fmt::format("Break the symmetry of the start with a short rotation pulse: "
                             "surface speed {:g}·sin(π(t − {:g})/{:g}) for {:g} < t < {:g}; the "
                             "figures are measured from the first whole 50 steps after it",
                             kKickSpin, kKickStart, kKickLength, kKickStart, kKickEnd));
}

Reading read_run(const RunTexts& in) {
    RunValues out;
    for (const auto& [param, text, value, lo, hi] :
         {std::tuple{RunParam::nx, &in.nx, &out.prm.nx, kNxMin, kNxMax},
          std::tuple{RunParam::ny, &in.ny, &out.prm.ny, kNyMin, kNyMax}}) {
        const auto count = count_of(param, *text, lo, hi);
        if (const auto* r = std::get_if<RunRefusal>(&count))
            return *r;
        *value = int(std::get<long long>(count));
    }
    for (const auto& [param, text, value] : {std::tuple{RunParam::re, &in.re, &out.prm.re},
                                             std::tuple{RunParam::dt, &in.dt, &out.prm.dt},
                                             std::tuple{RunParam::gr, &in.gr, &out.prm.gr}}) {
        const auto number = positive_of(param, *text);
        if (const auto* r = std::get_if<RunRefusal>(&number))
            return *r;
        *value = std::get<double>(number);
    }
    const auto steps = count_of(RunParam::steps, in.steps, 0, kIntMax);
    if (const auto* r = std::get_if<RunRefusal>(&steps))
        return *r;
    out.steps = std::get<long long>(steps);
    for (const auto& [param, text, value] : {std::tuple{RunParam::re, &in.re, out.prm.re},
                                             std::tuple{RunParam::dt, &in.dt, out.prm.dt}})
        if (value < kSmallestRate)
            return refusal(RunRefusal::Why::too_small, param, *text);
    // The state's own check, the last word on what a run accepts: all it has left to refuse is
    // a gr whose rings coincide or overflow.
    if (invalid_params(out.prm))
        return grid_refusal(RunRefusal::Why::no_grid, out.prm);
    if (out.prm.gr < 1)
        return grid_refusal(RunRefusal::Why::shrinks, out.prm);
    if (!(ring_radius(out.prm.ny, out.prm.gr) <= kFarthestRing))
        return grid_refusal(RunRefusal::Why::too_far, out.prm);
    return out;
}

std::string refusal_text(const RunRefusal& r, std::string_view name) {
    using Why = RunRefusal::Why;
    switch (r.why) {
    case Why::not_a_count:
        return not_a_count(name, r.lo, r.hi, "\"" + r.text + "\"");
    case Why::not_positive:
        return fmt::format("{} (it is \"{}\")", not_positive(name), r.text);
    case Why::too_small:
        return too_small(name);
    case Why::no_grid:
        return no_grid(name, r.gr, r.ny);
    case Why::shrinks:
        return fmt::format("{} = {} narrows each ring spacing outward, so the {} rings end "
                           "{:.3g} diameters from the wall: it must be 1 or more ({} {} puts "
                           "the outer ring about {:g} diameters from the centre)",
                           name, shortest_text(r.gr), r.ny, r.outer - 0.5, name, r.suggested_gr,
                           kSuggestedRing);
    case Why::too_far:
        return fmt::format("{} = {} puts the outer of {} rings {:.3g} diameters from the centre, "
                           "beyond the {:g} a run accepts ({} {} puts it about {:g} diameters out)",
                           name, shortest_text(r.gr), r.ny, r.outer, kFarthestRing, name,
                           r.suggested_gr, kSuggestedRing);
    }
    return {};
}

std::string growth_ratio_for(int ny, double radius) {
    if (ring_radius(ny, 1) >= radius)
        return "1";
    // r_ny grows with gr: bracket the root, then halve the bracket to the last bit.
    double lo = 1, hi = 2;
    while (ring_radius(ny, hi) < radius && hi < 1e6)
        lo = hi, hi *= 2;
    for (int k = 0; k < 200 && lo < hi; ++k) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi)
            break;
        (ring_radius(ny, mid) < radius ? lo : hi) = mid;
    }
    for (int digits = 2; digits <= 17; ++digits) {
        const std::string text = fmt::format("{:.{}g}", hi, digits);
        const auto gr          = decimal_number(text);
        if (gr && *gr >= 1 && std::fabs(ring_radius(ny, *gr) - radius) <= 0.01 * radius)
            return text;
    }
    return shortest_text(hi);
}

Result<RunValues> convert_run(const RunTexts& in) {
    static constexpr const char* kOptions[] = {"--nx", "--ny", "--re", "--dt", "--gr", "--steps"};
    auto reading                            = read_run(in);
    if (const auto* r = std::get_if<RunRefusal>(&reading))
        return failure(refusal_text(*r, kOptions[int(r->param)]));
    RunValues run   = std::get<RunValues>(std::move(reading));
    const auto spin = finite_option("--spin", in.spin);
    if (!spin)
        return failure(spin.error());
    if (!(std::fabs(*spin) <= kMostSpin))
        return failure(
            fmt::format("--spin = {} is not from {:g} to {:g}", in.spin, -kMostSpin, kMostSpin));
    run.prm.spin = *spin;
    run.prm.kick = in.kick;
    return run;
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
    app.add_option("--scale", in.scale,
                   fmt::format("Zoom of {} (1 fits the whole grid), {:g} to {:g} either way "
                               "(negative turns the picture round)",
                               help.what, kLeastScale, kMostScale))
        ->type_name("S")
        ->capture_default_str();
    app.add_option("--xo", in.xo,
                   fmt::format("Horizontal position of the cylinder in {}, twips, within {:g}",
                               help.what, kMostCentre))
        ->type_name("X")
        ->capture_default_str();
    app.add_option("--yo", in.yo,
                   fmt::format("Vertical position of the cylinder in {}, twips, within {:g}",
                               help.what, kMostCentre))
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
    const std::string scales =
        fmt::format("a number from {:g} to {:g}, or from {:g} to {:g} to turn the picture round",
                    kLeastScale, kMostScale, -kMostScale, -kLeastScale);
    const std::string centres =
        fmt::format("a number of twips from {:g} to {:g}", -kMostCentre, kMostCentre);
    for (const auto& [option, text, value, least, most, accepted] :
         {std::tuple{"--scale", &in.scale, &out.view.scale, kLeastScale, kMostScale, &scales},
          std::tuple{"--xo", &in.xo, &out.view.xo, 0.0, kMostCentre, &centres},
          std::tuple{"--yo", &in.yo, &out.view.yo, 0.0, kMostCentre, &centres}}) {
        const auto number = view_option(option, *text, least, most, accepted->c_str());
        if (!number)
            return failure(number.error());
        *value = *number;
    }
    return out;
}

void declare_colours(CLI::App& app, ColourTexts& in, const std::string& what) {
    app.add_option("--colours", in.colours,
                   fmt::format("Colour table of {}: {} (viridis suits the speed and the "
                               "pressure, diverging, blue through white to red, the vorticity)",
                               what, colour_map_names()))
        ->type_name("MAP")
        ->capture_default_str();
    app.add_option("--colour-range", in.range,
                   fmt::format("Fix the values at the ends of the colours of {}, the same in "
                               "every frame: speed, pressure, the largest |vorticity| (the "
                               "levels stay symmetric about 0) or the dye's age; by default "
                               "each picture spans its own field",
                               what))
        ->type_name("LO,HI");
}

Result<ColourValues> convert_colours(const ColourTexts& in) {
    ColourValues out;
    const auto map = colour_map_named(in.colours);
    if (!map)
        return failure(fmt::format("--colours: unknown colour table \"{}\": expected {}",
                                   in.colours, colour_map_names()));
    out.colours = *map;
    if (!in.range.empty()) {
        std::string why;
        out.range = colour_range_from(in.range, why);
        if (!out.range)
            return failure("--colour-range: " + why);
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
