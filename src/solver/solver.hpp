// The flow solver: boundary rules, the pressure Poisson equation, the implicit momentum
// equations, the RMS velocity change of a step, and one whole time step with its verdict.
// The method from the top, in these names: docs/method.md.
#pragma once

#include "state/state.hpp"

#include <string>

namespace viruraz {

// Surface speed A of the cylinder at time t, counter-clockwise: s.spin plus the kick's pulse
// (state/params.hpp) while it lasts. Exactly 0 for a cylinder at rest.
double wall_speed(const State& s, double t);

// ∂p/∂η at the wall for the wall speed A: the centripetal pressure rise A²/R·r_η that turns the
// fluid carried round with the wall, r_η by the one-sided difference of the rings' radii. 0 at
// rest, where the rule is ∂p/∂η = 0.
double wall_pressure_slope(const State& s, double A);

// Velocity boundary rules: outer ring (u = 1, v = 0) and its ghost row, wall (no slip: at rest,
// or turning with (u, v) = A·(−sin θ, cos θ)) and its ghost row, periodic seam and ghost
// columns 0, 1, nx+1, nx+2, in that order.
void boundv(State& s);

// Pressure boundary rules: the one-sided η derivative at the wall (0 at rest, the centripetal
// rise when the wall turns) and zero at the outer ring, then the seam copies of columns 1 and
// nx+1.
void boundp(State& s);

// Pressure equation ∇²p = D/dt − (u_x² + 2·u_y·v_x + v_y²) by SOR in point Gauss–Seidel sweeps
// until the RMS correction falls below epsp or itpmax sweeps are made; returns the sweeps made.
int poiss(State& s);

// Momentum equations for u and v, one time step, implicit (second-order backward time,
// third-order upwind convection); returns the number of sweeps made.
int navi(State& s);

// RMS change of velocity over the step at every node i = 1..ny, j = 1..nx.
double check(const State& s);

enum class Verdict { running, converged, overflow };

// Verdict on a step's RMS change: overflow above 10 (or not a number), converged below 1e-5.
Verdict verdict_of(double err);
const char* verdict_name(Verdict v); // "running", "converged", "overflow"

struct StepReport {
    Verdict verdict = Verdict::running;
    double err      = 0; // RMS velocity change of the step
    int itp         = 0; // pressure sweeps made
    int itv         = 0; // momentum sweeps made
};

// The computation of one time step, without counting it: keep the start-of-step velocity on
// the nodes the momentum solve does not shift, then poiss, boundp, navi, boundv, check, and the
// verdict. nt and t are left as they are.
StepReport compute_step(State& s);

// One time step, counted: nt += 1, t += dt, then compute_step. A step limit is the caller's
// business (the window's tick applies its own; the batch runner has none).
StepReport advance(State& s);

// The time as the shortest decimal text of at most 15 significant digits ("0.03").
std::string time_text(double t);

} // namespace viruraz
