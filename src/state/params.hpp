// The run parameters and the view: their defaults and the ranges they accept, held here once
// for the window, the batch runner, their texts and their checks. The default texts are made
// from the default values ("61", "0.01", "1.155"), never written out a second time.
#pragma once

#include "state/numeric.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace viruraz {

// Largest counts the fixed bounds and the stencils allow: ghost row ny+1 ≤ 501 and ghost
// column nx+2 ≤ 301; every divisor of the solver, (ny−3)(nx−3) among them, stays positive.
// re, dt and gr accept any finite number greater than 0; re and dt no smaller than
// kSmallestRate, below which their reciprocals (1/re, D/dt) are no finite numbers.
inline constexpr int kNxMin = 4, kNxMax = 299;
inline constexpr int kNyMin = 4, kNyMax = 500;
inline constexpr double kSmallestRate = 1e-300;
// gr must also give rings that grow outward, the outer one within this radius.
inline constexpr double kLargestRadius = 1e100;
// The options of a run ask more of the grid: a spacing that grows outward (gr ≥ 1), and the
// outer ring within kFarthestRing diameters of the centre. Beyond that the outer spacings are
// so wide that the stream imposed there is lost, and the first steps overflow (200 × 150 nodes
// at the default gr put it at 7e7 diameters and overflow at step 7; the default gr reaches
// 1e4 at ny = 89). A grid refused is told the growth ratio that puts its outer ring
// kSuggestedRing diameters out, the distance of the validated fine grid (121 × 81, gr 1.074).
inline constexpr double kFarthestRing  = 1e4;
inline constexpr double kSuggestedRing = 20;

// The run parameters as values, before they reach the state; the members' initial values are
// the defaults of every run.
struct Params {
    int nx    = 61;    // nodes around the cylinder
    int ny    = 41;    // rings from the wall outward
    double re = 100;   // Reynolds number
    double dt = 0.01;  // time step
    int nstep = 2;     // step limit of a run in the window
    double gr = 1.155; // growth ratio of the radial grid spacing
    // Rotation of the cylinder: surface speed in units of U, counter-clockwise for spin > 0;
    // kick adds the short pulse that breaks the symmetry of the start (solver: wall_speed).
    double spin = 0;
    bool kick   = false;
};

// The spins a run accepts: surface speeds up to kMostSpin times the stream's either way.
inline constexpr double kMostSpin = 10;

// The kick: a rotation pulse of surface speed kKickSpin·sin(π·(t − kKickStart)/kKickLength)
// for kKickStart < t < kKickEnd, added to the spin. It breaks the mirror symmetry of the
// impulsive start, which round-off alone breaks only late, and leaves the wake's oscillation at
// a lift amplitude of about 0.01, well below that of a developed street near the threshold, so
// that its growth can be followed from the linear stage on. It starts and ends at rest, so it
// jolts neither the pressure nor the wall ring; after kKickEnd the run is left to itself, and
// its figures are measured from there on.
inline constexpr double kKickSpin = 0.05, kKickStart = 1, kKickLength = 1;
inline constexpr double kKickEnd = kKickStart + kKickLength;

// The views the options accept: a zoom from kLeastScale to kMostScale either way (a negative
// one turns the picture round), a centre within kMostCentre twips of the area's corner. Outside
// them a picture is a dot, or its coordinates are beyond what a drawing surface takes.
inline constexpr double kLeastScale = 0.01, kMostScale = 1e6;
inline constexpr double kMostCentre = 1e9;

// The view of the plots; the initial values are the defaults.
struct ViewParams {
    double scale = 4.5;  // zoom about the plot centre (1 fits the whole grid)
    double xo    = 3500; // plot centre, twips from the left
    double yo    = 4000; // plot centre, twips from the top
};

// The texts of the six run fields (Nx=, Ny=, Re=, dt=, Step= and the growth ratio); the
// initial texts are those of the default parameters.
struct ParamTexts {
    std::string text1 = std::to_string(Params{}.nx), text2 = std::to_string(Params{}.ny),
                text3 = shortest_text(Params{}.re), text4 = shortest_text(Params{}.dt),
                text5 = std::to_string(Params{}.nstep), text7 = shortest_text(Params{}.gr);
};

// Radius of ring i: the wall at 0.5, the first spacing 0.005, each further spacing gr times the
// one before: r_i = 0.5 + 0.005·(1 − grⁱ⁻¹)/(1 − gr); for gr = 1 its limit 0.5 + 0.005·(i − 1).
// Held here, where the parameters are checked, for the grid and for that check.
double ring_radius(int i, double gr);

// The parameters the texts stand for, by the numeric-prefix rule.
Params params_from(const ParamTexts& texts);

// Why these parameters cannot run (naming the parameter and the accepted range), or nothing.
std::optional<std::string> invalid_params(const Params& prm);

// The wording of a refused value, one for every reader of parameters (the set-up, the options,
// the result file): "<name> must be a whole number from <lo> to <hi> (it is <shown>)" and
// "<name> must be a finite number greater than 0".
std::string not_a_count(std::string_view name, long long lo, long long hi, std::string_view shown);
std::string not_positive(std::string_view name);
// "<name> must be a finite number from 1e-300 up", for re and dt below kSmallestRate.
std::string too_small(std::string_view name);
// "<name> = <gr> gives no grid of <ny> rings: ...", for a gr whose rings coincide or overflow.
std::string no_grid(std::string_view name, double gr, int ny);

} // namespace viruraz
