// Text forms of the measurements. Numbers carry ten significant digits in the CSV files and
// the JSON summary, and the precision of their use in the one-line summary.
#include "analysis/report.hpp"

#include <cmath>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <vector>

namespace viruraz {

std::string forces_csv_header() {
    return "step,t,cd,cl,cd_pressure,cd_friction,cl_pressure,cl_friction,cm";
}

std::string forces_csv_row(int step, double t, const Forces& f) {
    return fmt::format("{},{:.12g},{:.10g},{:.10g},{:.10g},{:.10g},{:.10g},{:.10g},{:.10g}", step,
                       t, f.cd, f.cl, f.cd_pressure, f.cd_friction, f.cl_pressure, f.cl_friction,
                       f.cm);
}

std::string probe_csv_header(std::span<const Probe> probes) {
    std::string h;
    for (const Probe& pr : probes)
        h += fmt::format("{}u_{},v_{},p_{}", h.empty() ? "" : ",", pr.name, pr.name, pr.name);
    return h;
}

std::string probe_csv_values(const State& s, std::span<const Probe> probes) {
    std::string row;
    for (const Probe& pr : probes) {
        const ProbeValue pv = probe(s, pr);
        row += fmt::format("{}{:.10g},{:.10g},{:.10g}", row.empty() ? "" : ",", pv.u, pv.v, pv.p);
    }
    return row;
}

void write_surface_csv(std::ostream& out, const State& s, const RunRecord& rec) {
    const WallProfile w         = wall_profile(s);
    std::vector<double> cp_mean = w.cp, shear_mean = w.shear; // with no step recorded
    if (rec.steps() > 0) {
        const std::size_t b0 = steady_figures(rec).first_block;
        cp_mean              = rec.mean_cp(b0, rec.blocks());
        shear_mean           = rec.mean_shear(b0, rec.blocks());
    }
    out << "angle,cp,wall_shear,cp_mean,wall_shear_mean\n";
    for (std::size_t k = 0; k < w.angle_deg.size(); ++k)
        out << fmt::format("{:.10g},{:.10g},{:.10g},{:.10g},{:.10g}\n", w.angle_deg[k], w.cp[k],
                           w.shear[k], cp_mean[k], shear_mean[k]);
}

// "53.2°" for a separation angle, "none" for attached flow.
static std::string angle_text(const std::optional<Range>& q) {
    return q ? fmt::format("{:.1f}°", q->mean) : "none";
}

static std::string length_text(const std::optional<Range>& L) {
    return L ? fmt::format("{:.2f}", L->mean) : "beyond the grid";
}

std::string summary_line(const Figures& fg, bool converged) {
    if (fg.diverged)
        return fmt::format("diverged: no steady or periodic figures; last Cd {:.3f}, Cl {:.3f}",
                           fg.last.cd, fg.last.cl);
    const Shedding& sh = fg.shedding;
    if (sh.periodic)
        return fmt::format("St {:.3f} over {} cycles, Cd {:.2f} ± {:.2f}, Cl ± {:.2f}", sh.st,
                           sh.cycles, sh.cd_mean, sh.cd_ampl, sh.cl_ampl);
    const SteadyFigures& sf = fg.steady;
    if (converged || fg.settled)
        return fmt::format("steady over t {:g}–{:g}: Cd {:.3f}, L/D {}, separation {} / {}",
                           sf.t_from, sf.t_to, sf.cd.mean, length_text(sf.length),
                           angle_text(sf.separation_upper), angle_text(sf.separation_lower));
    if (fg.nearly_steady)
        return fmt::format("nearly steady over t {:g}–{:g}: Cd {:.3f} ({:.3f}–{:.3f}), L/D {}, "
                           "separation {} / {}",
                           sf.t_from, sf.t_to, sf.cd.mean, sf.cd.min, sf.cd.max,
                           length_text(sf.length), angle_text(sf.separation_upper),
                           angle_text(sf.separation_lower));
    return fmt::format("{}; last Cd {:.3f}, Cl {:.3f}", sh.why, fg.last.cd, fg.last.cl);
}

// A number, or null when it is not one (a field gone non-finite).
static nlohmann::json number(double x) { return std::isfinite(x) ? nlohmann::json(x) : nullptr; }

static nlohmann::json range_json(const Range& r) {
    return {{"mean", number(r.mean)}, {"min", number(r.min)}, {"max", number(r.max)}};
}

static nlohmann::json range_json(const std::optional<Range>& r) {
    return r ? range_json(*r) : nlohmann::json(nullptr);
}

template <class T> static nlohmann::json maybe(bool present, const T& x) {
    return present ? nlohmann::json(x) : nlohmann::json(nullptr);
}

// The parameters and the run, the first two parts of every summary.
static nlohmann::json run_json(const RunInfo& run) {
    nlohmann::json doc;
    doc["parameters"] = {{"nx", run.params.nx},    {"ny", run.params.ny}, {"re", run.params.re},
                         {"dt", run.params.dt},    {"gr", run.params.gr}, {"spin", run.params.spin},
                         {"kick", run.params.kick}};
    // The kick's pulse, and the time from which the figures are measured.
    doc["kick"] =
        run.params.kick
            ? nlohmann::json{{"spin", kKickSpin}, {"from_t", kKickStart}, {"to_t", kKickEnd}}
            : nlohmann::json(nullptr);
    doc["run"] = {{"steps", run.steps},
                  {"t", run.t},
                  {"verdict", run.verdict},
                  {"ended_by", run.ended_by},
                  {"wall_time_s", run.wall_seconds},
                  {"resumes", run.resumes}};

    // Steps whose solve stopped at its cap of sweeps: how far the figures can be trusted.
    doc["pressure_sweep_caps"] = run.pressure_sweep_caps;
    doc["momentum_sweep_caps"] = run.momentum_sweep_caps;
    return doc;
}

void write_summary_json(std::ostream& out, const RunInfo& run) {
    nlohmann::json doc = run_json(run);
    doc["figures"]     = nullptr;
    out << doc.dump(2) << '\n';
}

void write_summary_json(std::ostream& out, const RunInfo& run, const Figures& fg, const State& s) {
    using nlohmann::json;
    const Shedding& sh      = fg.shedding;
    const SteadyFigures& sf = fg.steady;
    const int jref          = reference_ray(s);
    json doc                = run_json(run);
    json f;
    f["st"]               = maybe(sh.periodic, sh.st);
    f["cycles"]           = sh.cycles;
    f["st_spread"]        = maybe(sh.periodic, sh.st_spread);
    f["periodic_from_t"]  = maybe(sh.periodic, sh.t_from);
    f["periodic_to_t"]    = maybe(sh.periodic, sh.t_to);
    f["not_periodic_why"] = maybe(!sh.periodic, sh.why);
    f["onset_t"]          = maybe(bool(sh.onset_t), sh.onset_t.value_or(0));
    f["onset_threshold"]  = SheddingOptions{}.onset_threshold;
    // Periodic runs: over the whole cycles; otherwise over the steady window.
    f["cd_mean"]      = number(sh.periodic ? sh.cd_mean : sf.cd.mean);
    f["cl_mean"]      = number(sh.periodic ? sh.cl_mean : sf.cl.mean);
    f["cd_amplitude"] = maybe(sh.periodic, sh.cd_ampl);
    f["cl_amplitude"] = maybe(sh.periodic, sh.cl_ampl);
    f["last_cd"]      = number(fg.last.cd);
    f["last_cl"]      = number(fg.last.cl);
    f["cm_mean"]      = number(sf.cm);
    f["last_cm"]      = number(fg.last.cm);
    // The growth of the lift oscillation (Landau's model), from the envelope of its stretch.
    const Growth* g              = fg.growth ? &*fg.growth : nullptr;
    f["growth_rate"]             = maybe(g != nullptr, g ? g->sigma : 0);
    f["growth_st"]               = maybe(g != nullptr, g ? g->st : 0);
    f["growth_from_t"]           = maybe(g != nullptr, g ? g->t_from : 0);
    f["growth_to_t"]             = maybe(g != nullptr, g ? g->t_to : 0);
    f["lift_envelope"]           = maybe(g != nullptr, g ? g->amplitude : 0);
    f["lift_envelope_saturated"] = g != nullptr && g->saturated;
    f["recirculation_length"]    = maybe(bool(sf.length), sf.length ? sf.length->mean : 0);
    f["separation_upper_deg"] =
        maybe(bool(sf.separation_upper), sf.separation_upper ? sf.separation_upper->mean : 0);
    f["separation_lower_deg"] =
        maybe(bool(sf.separation_lower), sf.separation_lower ? sf.separation_lower->mean : 0);
    f["settled"]       = fg.settled;
    f["nearly_steady"] = fg.nearly_steady;
    f["steady"]        = {{"t_from", sf.t_from},
                          {"t_to", sf.t_to},
                          {"cd", range_json(sf.cd)},
                          {"cl", range_json(sf.cl)},
                          {"cd_pressure", number(sf.cd_pressure)},
                          {"cd_friction", number(sf.cd_friction)},
                          {"recirculation_length", range_json(sf.length)},
                          {"separation_upper_deg", range_json(sf.separation_upper)},
                          {"separation_lower_deg", range_json(sf.separation_lower)},
                          {"cp_base", number(sf.cp_base)},
                          {"cp_front", number(sf.cp_front)}};
    f["cp_reference"]  = {
         {"ring", s.ny}, {"ray", jref}, {"x", s.x(s.ny, jref)}, {"y", s.y(s.ny, jref)}};
    doc["figures"] = f;
    out << doc.dump(2) << '\n';
}

} // namespace viruraz
