// How the measurements leave the program: the force history as CSV, the final wall
// distribution as CSV, the one-line summary at the end of a run and the summary as JSON.
#pragma once

#include "analysis/figures.hpp"
#include "analysis/probe.hpp"
#include "state/state.hpp"

#include <ostream>
#include <span>
#include <string>

namespace viruraz {

// "step,t,cd,cl,cd_pressure,cd_friction,cl_pressure,cl_friction,cm" and one row per step.
std::string forces_csv_header();
std::string forces_csv_row(int step, double t, const Forces& f);

// Three history columns per probe: "u_<name>,v_<name>,p_<name>", and their values.
std::string probe_csv_header(std::span<const Probe> probes);
std::string probe_csv_values(const State& s, std::span<const Probe> probes);

// The wall at the end of the run, one row per ray j = 1..nx−1:
// "angle,cp,wall_shear,cp_mean,wall_shear_mean", angle in degrees counter-clockwise from the
// rear stagnation point, Cp against the upstream outer node, τ_w = (1/Re)·∂u_θ/∂r, and the
// means of both over the window of the steady figures.
void write_surface_csv(std::ostream& out, const State& s, const RunRecord& rec);

// The figures that close a run: the periodic figures ("St 0.168 over 14 cycles, Cd 1.37 ± 0.01,
// Cl ± 0.34") when the lift is periodic; the steady figures when the run has converged or its
// windowed means have stopped changing, or, with the range of Cd, when it hardly changes;
// otherwise why it is not periodic yet, with the last forces; after an overflow only the last
// forces.
std::string summary_line(const Figures& fg, bool converged);

// What the summary needs to know of the run beyond its record.
struct RunInfo {
    Params params;
    std::size_t steps = 0; // steps computed
    double t          = 0;
    std::string verdict;  // of the last step: "running", "converged" or "overflow"
    std::string ended_by; // what ended the run: "steps", "steady", "converged", ...
    double wall_seconds = 0;
    long long resumes   = 0; // times the run went on from a checkpoint
    // Steps whose pressure or momentum solve stopped at its cap of sweeps.
    long long pressure_sweep_caps = 0, momentum_sweep_caps = 0;
};

// The summary as a JSON document: the run, then its figures; a figure that does not exist
// (no periodic shedding, no separation) is null. Its keys, their types and units are those of
// the README's table "The summary's keys", which a test holds against a real summary: a key
// added or moved here is a row added or changed there.
void write_summary_json(std::ostream& out, const RunInfo& run, const Figures& fg, const State& s);
// The same for a run of no steps: its figures are null.
void write_summary_json(std::ostream& out, const RunInfo& run);

} // namespace viruraz
