// Order of accuracy of the discretisation, measured against manufactured fields whose
// derivatives are known analytically: the nine-point Laplacian of the pressure equation, and the
// convection and diffusion terms of the momentum equations.
//
// The grids are one smooth mapping sampled at index spacings halved level by level: the rays
// doubled, the rings doubled with the growth ratio replaced by its square root, over the annulus
// of the default grid (0.5 ≤ r ≤ 10.75), which is the level k = 0 of the family. The metrics and
// c1..c5 come from vtrans; the terms are evaluated from them by the formulas of poiss and navi,
// and a first test checks, node by node, that these formulas give what poiss and navi compute.
#include "common/default_state.hpp"
#include "grid/grid.hpp"
#include "solver/solver.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace viruraz {
namespace {

// ---------------------------------------------------------------------------------------------
// Manufactured fields: sums of modes F(r)·cos(mθ + φ), F = c·rⁿ·exp(−b·(r − 0.5)), with
//   f_r = F′·cos, f_θ = −m·F·sin, ∇²f = (F″ + F′/r − m²·F/r²)·cos.

struct Mode {
    double c;
    int n;
    double b;
    int m;
    double phase;
};

struct Sample {
    double f, fr, fth, lap; // value, ∂f/∂r, ∂f/∂θ, ∇²f
};

Sample sample(std::initializer_list<Mode> modes, double r, double th) {
    Sample s{0, 0, 0, 0};
    for (const Mode& md : modes) {
        const double F  = md.c * std::pow(r, md.n) * std::exp(-md.b * (r - 0.5));
        const double q  = md.n / r - md.b;
        const double F1 = F * q;                        // F′
        const double F2 = F * (q * q - md.n / (r * r)); // F″
        const double cs = std::cos(md.m * th + md.phase);
        const double sn = std::sin(md.m * th + md.phase);
        s.f += F * cs;
        s.fr += F1 * cs;
        s.fth += -md.m * F * sn;
        s.lap += (F2 + F1 / r - md.m * md.m * F / (r * r)) * cs;
    }
    return s;
}

constexpr double kHalfPi = 1.5707963267948966;

// Velocity: the potential flow past the cylinder, a decaying swirl and a three-lobed ripple.
Sample u_at(double r, double th) {
    return sample(
        {{1, 0, 0, 0, 0}, {-0.25, -2, 0, 2, 0}, {0.8, 1, 1, 1, kHalfPi}, {0.3, 0, 0.7, 3, 0.4}}, r,
        th);
}
Sample v_at(double r, double th) {
    return sample({{0.25, -2, 0, 2, kHalfPi}, {0.8, 1, 1, 1, 0}}, r, th);
}
// Pressure: a harmonic cos 2θ/r² part plus non-harmonic, decaying parts.
Sample p_at(double r, double th) {
    return sample(
        {{-0.5, -2, 0, 2, 0}, {0.4, 2, 1, 1, 0.3}, {0.6, 0, 0.5, 0, 0}, {0.2, 1, 0.8, 3, -0.7}}, r,
        th);
}

// ---------------------------------------------------------------------------------------------
// The family of O-grids. Level k has 60·2ᵏ + 1 rays and 40·2ᵏ + 1 rings; ring i lies on
//   r(η) = 0.5 + 0.005·(1 − 1.155^((η − 1)/2ᵏ))/(1 − 1.155),  η = i,
// and ray j at θ = φ + ε·sin φ + κ·(r − 0.5), φ = (j − 1)·2π/(nx − 1). With ε = κ = 0 and k = 0
// the nodes are those of grid() with the default counts, to the bit. ε clusters the rays, κ
// twists them into spirals, so that the grid is not orthogonal and c2, c4 do not vanish.

struct Shape {
    const char* name;
    double eps;   // ε: clustering of the rays
    double kappa; // κ: twist of the rays
};

void PrintTo(const Shape& sh, std::ostream* os) { *os << sh.name; }

struct Ogrid {
    int nx, ny;
    double g;      // growth ratio of this level: 1.155^(1/2ᵏ)
    double dtheta; // Δφ
    Shape shape;

    Ogrid(int k, Shape sh)
        : nx(int(std::ldexp(60, k)) + 1), ny(int(std::ldexp(40, k)) + 1),
          g(std::pow(1.155, std::ldexp(1, -k))), dtheta((4 * std::atan(1.0) * 2) / (nx - 1)),
          shape(sh) {}

    // Radius of ring η (any real η), evaluated in the order grid() uses.
    double r(double eta) const { return 0.5 + 0.005 * (1 - std::pow(g, eta - 1)) / (1 - 1.155); }
    double dr(double eta) const { // dr/dη
        return 0.005 * (-std::log(g) * std::pow(g, eta - 1)) / (1 - 1.155);
    }
    double phi(double xi) const { return (xi - 1) * dtheta; }
    double theta(double xi, double eta) const {
        return phi(xi) + shape.eps * std::sin(phi(xi)) + shape.kappa * (r(eta) - 0.5);
    }
    double dtheta_dxi(double xi) const { return dtheta * (1 + shape.eps * std::cos(phi(xi))); }
};

// A state with the counts of level g, its nodes written by the mapping and vtrans run on them.
std::unique_ptr<State> state_on(const Ogrid& g) {
    Params prm;
    prm.nx = g.nx;
    prm.ny = g.ny;
    auto s = testing::make_state(prm);
    for (int i = 1; i <= g.ny; ++i)
        for (int j = 1; j <= g.nx; ++j) {
            const double r  = g.r(i);
            const double th = g.theta(j, i);
            s->x(i, j)      = std::cos(th) * r;
            s->y(i, j)      = std::sin(th) * r;
        }
    vtrans(*s);
    return s;
}

// u, v on every node the momentum stencils reach (ghost rows and columns included) and p on
// every node the pressure stencil reaches, all from the analytic fields.
void write_fields(State& s, const Ogrid& g) {
    for (int i = 0; i <= s.ny + 1; ++i)
        for (int j = 0; j <= s.nx + 2; ++j) {
            const double r = g.r(i), th = g.theta(j, i);
            s.u(i, j) = u_at(r, th).f;
            s.v(i, j) = v_at(r, th).f;
            if (i >= 1 && i <= s.ny && j >= 1 && j <= s.nx + 1)
                s.p(i, j) = p_at(r, th).f;
        }
}

// ---------------------------------------------------------------------------------------------
// The terms, from the formulas of poiss and navi. f(i, j) is any node field.

// Discrete Laplacian: the neighbour sum T of the pressure sweep, minus the centre 2·(c1 + c3)·f.
template <class F> double laplacian(const State& s, const F& f, int i, int j) {
    const double T =
        s.c1(i, j) * (f(i, j - 1) + f(i, j + 1))
        + s.c2(i, j) * (f(i + 1, j + 1) - f(i + 1, j - 1) - f(i - 1, j + 1) + f(i - 1, j - 1))
        + s.c3(i, j) * (f(i - 1, j) + f(i + 1, j)) + s.c4(i, j) * (f(i, j + 1) - f(i, j - 1))
        + s.c5(i, j) * (f(i + 1, j) - f(i - 1, j));
    return T - 2 * (s.c1(i, j) + s.c3(i, j)) * f(i, j);
}

// Contravariant velocities U = (y_η·u − x_η·v)/J, V = (x_ξ·v − y_ξ·u)/J at an interior node.
struct Contra {
    double U, V;
};
Contra contravariant(const State& s, int i, int j) {
    return {s.jinv(i, j) * (s.yet(i, j) * s.u(i, j) - s.xet(i, j) * s.v(i, j)),
            s.jinv(i, j) * (s.xxi(i, j) * s.v(i, j) - s.yxi(i, j) * s.u(i, j))};
}

// Third-order upwind convection with its centre terms:
//   (1/12)·[U·Aξ + 3|U|·(Bξ + 6f) + V·Aη + 3|V|·(Bη + 6f)] ≈ U·f_ξ + V·f_η.
template <class F> double convection(Contra c, const F& f, int i, int j) {
    const double Ax = 8 * (f(i, j + 1) - f(i, j - 1)) + f(i, j - 2) - f(i, j + 2);
    const double Bx = f(i, j + 2) - 4 * (f(i, j + 1) + f(i, j - 1)) + f(i, j - 2);
    const double Ae = 8 * (f(i + 1, j) - f(i - 1, j)) + f(i - 2, j) - f(i + 2, j);
    const double Be = f(i + 2, j) - 4 * (f(i + 1, j) + f(i - 1, j)) + f(i - 2, j);
    return (c.U * Ax + 3 * std::fabs(c.U) * (Bx + 6 * f(i, j)) + c.V * Ae
            + 3 * std::fabs(c.V) * (Be + 6 * f(i, j)))
           / 12;
}

// ---------------------------------------------------------------------------------------------
// The formulas above are what poiss and navi compute.

TEST(OrderOfAccuracy, FamilyPassesThroughTheDefaultGrid) {
    const auto s = state_on(Ogrid(0, {"polar", 0, 0}));
    const auto d = testing::make_state();
    ASSERT_EQ(s->nx, d->nx);
    ASSERT_EQ(s->ny, d->ny);
    for (int i = 1; i <= d->ny; ++i)
        for (int j = 1; j <= d->nx; ++j) {
            ASSERT_EQ(s->x(i, j), d->x(i, j)) << i << "," << j;
            ASSERT_EQ(s->y(i, j), d->y(i, j)) << i << "," << j;
        }
}

const Shape kTwisted{"twisted", 0.2, 0.15};

// One pressure sweep with no source (u = v = 0): every node's correction ω·δ reveals
// 2·(c1 + c3)·δ = L(p) of the field that node saw, this sweep's values behind it in the
// Gauss–Seidel order and the entry values ahead of it.
TEST(OrderOfAccuracy, LaplacianFormulaIsThePressureSweeps) {
    const Ogrid g(-1, kTwisted);
    auto s = state_on(g);
    write_fields(*s, g);
    for (int i = -1; i <= s->ny + 2; ++i)
        for (int j = -1; j <= s->nx + 2; ++j)
            s->u(i, j) = s->v(i, j) = 0;
    boundp(*s); // as the sweep starts
    const auto entry = std::make_unique<State>(*s);
    s->itpmax        = 1;
    poiss(*s);

    double worst = 0;
    for (int i = 2; i < s->ny; ++i)
        for (int j = 2; j <= s->nx; ++j) {
            const auto seen = [&](int a, int b) {
                const bool swept = a >= 2 && a < s->ny && b >= 2 && b <= s->nx;
                const bool done  = a < i || (a == i && b < j);
                return swept && done ? s->p(a, b) : entry->p(a, b);
            };
            const double L     = laplacian(*s, seen, i, j);
            const double delta = (s->p(i, j) - entry->p(i, j)) / s->omgp;
            const double diag  = 2 * (s->c1(i, j) + s->c3(i, j));
            // δ carries the rounding of p itself, magnified by the diagonal.
            const double tol = 1e-14 * diag * (1 + std::fabs(entry->p(i, j)));
            worst            = std::max(worst, std::fabs(diag * delta - L) / tol);
            ASSERT_NEAR(diag * delta, L, tol) << i << "," << j;
        }
    RecordProperty("worst_over_tolerance", std::to_string(worst));
}

// One momentum sweep with uᵒ = u (history 3u) and no pressure: the change of a node reveals
//   (u_new − u)/(ω·dia·2dt) = rei·L(u) − C(u),  1/dia = (1.5(|U| + |V|) + 2·rei·(c1 + c3))·2dt + 3,
// with u as the node saw it: rows behind it already relaxed in this sweep, its own row and the
// rows ahead at their entry values. rei = 0 isolates the convection.
TEST(OrderOfAccuracy, MomentumTermFormulasAreTheMomentumSweep) {
    const Ogrid g(-1, kTwisted);
    for (const double rei : {0.0, 1.0}) {
        SCOPED_TRACE("rei " + std::to_string(rei));
        auto s = state_on(g);
        write_fields(*s, g);
        for (int i = 0; i <= s->ny + 1; ++i)
            for (int j = 0; j <= s->nx + 1; ++j) {
                s->p(i, j)  = 0;
                s->uo(i, j) = s->u(i, j);
                s->vo(i, j) = s->v(i, j);
            }
        s->rei           = rei;
        s->dt            = 0.05;
        s->itvmax        = 1;
        const auto entry = std::make_unique<State>(*s);
        navi(*s);

        double worst = 0;
        for (int i = 2; i < s->ny; ++i)
            for (int j = 2; j <= s->nx; ++j) {
                const int nx    = s->nx;
                const auto seen = [nx, i](const NodeV* now, const NodeV* before) {
                    return [=](int a, int b) {
                        const bool relaxed = a >= 2 && a < i && b >= 2 && b <= nx;
                        return relaxed ? (*now)(a, b) : (*before)(a, b);
                    };
                };
                const Contra c    = contravariant(*entry, i, j);
                const double dt   = s->dt;
                const double rdia = (1.5 * (std::fabs(c.U) + std::fabs(c.V))
                                     + 2 * rei * (s->c1(i, j) + s->c3(i, j)))
                                        * 2 * dt
                                    + 3;
                const NodeV* now[2]    = {&s->u, &s->v};
                const NodeV* before[2] = {&entry->u, &entry->v};
                for (int k = 0; k < 2; ++k) {
                    const auto f          = seen(now[k], before[k]);
                    const double want     = rei * laplacian(*s, f, i, j) - convection(c, f, i, j);
                    const double change   = (*now[k])(i, j) - (*before[k])(i, j);
                    const double revealed = change * rdia / (s->omgv * 2 * dt);
                    // The change carries the rounding of u itself, magnified by 1/dia.
                    const double tol =
                        1e-14 * rdia / (2 * dt) * (1 + std::fabs((*before[k])(i, j)));
                    worst = std::max(worst, std::fabs(revealed - want) / tol);
                    ASSERT_NEAR(revealed, want, tol) << (k == 0 ? "u " : "v ") << i << "," << j;
                }
            }
        RecordProperty("worst_over_tolerance_rei_" + std::to_string(int(rei)),
                       std::to_string(worst));
    }
}

// ---------------------------------------------------------------------------------------------
// Measured orders.

constexpr int kLevels[] = {-1, 0, 1, 2}; // 31×21, 61×41 (the default grid), 121×81, 241×161

// Largest error of each quantity over the interior nodes i = 2..ny−1, j = 2..nx, per level,
// and the orders log₂(eₖ/eₖ₊₁) between successive levels.
struct Convergence {
    std::string quantity;
    double promised;           // order of the scheme
    double least;              // least measured order accepted on the finer pairs
    std::vector<int> level;    // levels k measured
    std::vector<double> error; // largest error on each level

    Convergence(std::string q, double promised_order, double least_order)
        : quantity(std::move(q)), promised(promised_order), least(least_order) {}
    void add(int k, double e) {
        level.push_back(k);
        error.push_back(e);
    }
};

void report(const Shape& shape, const Convergence& c) {
    std::printf("  %-8s %-38s", shape.name, c.quantity.c_str());
    for (std::size_t k = 0; k < c.error.size(); ++k) {
        std::printf(" %9.3e", c.error[k]);
        if (k + 1 < c.error.size())
            std::printf(" (%4.2f)", std::log2(c.error[k] / c.error[k + 1]));
    }
    std::printf("\n");
}

// Every order from the default grid on must reach the accepted least; the pair coarser than the
// default grid is reported only (it is not yet in the asymptotic range).
void expect_orders(const Shape& shape, const Convergence& c) {
    report(shape, c);
    for (std::size_t k = 0; k + 1 < c.error.size(); ++k) {
        const double order     = std::log2(c.error[k] / c.error[k + 1]);
        const std::string pair = std::to_string(c.level[k]) + "->" + std::to_string(c.level[k + 1]);
        ::testing::Test::RecordProperty(
            std::string(shape.name) + " " + c.quantity + " order " + pair, std::to_string(order));
        if (c.level[k] < 0)
            continue;
        EXPECT_GE(order, c.least) << c.quantity << ", promised " << c.promised << ", levels "
                                  << pair;
    }
}

class OrderOfAccuracyOn : public ::testing::TestWithParam<Shape> {};

// Pressure equation: L(p) against ∇²p of the manufactured pressure. Promised order 2.
TEST_P(OrderOfAccuracyOn, PressureLaplacian) {
    const Shape shape = GetParam();
    Convergence lap{"pressure L(p) - lap p", 2, 1.9};
    for (const int k : kLevels) {
        const Ogrid g(k, shape);
        auto s = state_on(g);
        write_fields(*s, g);
        double e = 0;
        for (int i = 2; i < s->ny; ++i)
            for (int j = 2; j <= s->nx; ++j) {
                const auto p = [&](int a, int b) { return s->p(a, b); };
                e            = std::max(e,
                                        std::fabs(laplacian(*s, p, i, j) - p_at(g.r(i), g.theta(j, i)).lap));
            }
        lap.add(k, e);
    }
    expect_orders(shape, lap);
}

// Momentum equations, for f = u and f = v:
//   diffusion  L(f) against ∇²f: promised order 2;
//   convection C(f) against U·f_ξ + V·f_η, with the solver's own U, V and the exact index
//              derivatives: the upwind difference alone, promised order 3;
//   the metric part, U·f_ξ + V·f_η against u·f_x + v·f_y: U and V come from the central
//              (second-order) metrics, so order 2;
//   convection C(f) against u·f_x + v·f_y, the whole term: the sum of the two above, so order 2
//              once the grid is fine enough for the metric part to dominate.
TEST_P(OrderOfAccuracyOn, MomentumConvectionAndDiffusion) {
    const Shape shape = GetParam();
    Convergence diffusion{"diffusion L(f) - lap f", 2, 1.9};
    Convergence upwind{"convection C(f) - (U f_xi + V f_eta)", 3, 2.8};
    Convergence metric{"(U f_xi + V f_eta) - (u f_x + v f_y)", 2, 1.9};
    Convergence whole{"convection C(f) - (u f_x + v f_y)", 2, 1.9};
    for (const int k : kLevels) {
        const Ogrid g(k, shape);
        auto s = state_on(g);
        write_fields(*s, g);
        double ed = 0, eu = 0, em = 0, ew = 0;
        for (int i = 2; i < s->ny; ++i)
            for (int j = 2; j <= s->nx; ++j) {
                const double r = g.r(i), th = g.theta(j, i);
                const Sample exact[2]  = {u_at(r, th), v_at(r, th)};
                const NodeV* fields[2] = {&s->u, &s->v};
                const Contra c         = contravariant(*s, i, j);
                for (int m = 0; m < 2; ++m) {
                    const Sample& x = exact[m];
                    const auto f    = [&](int a, int b) { return (*fields[m])(a, b); };
                    // Cartesian and index derivatives of the exact field.
                    const double fx   = x.fr * std::cos(th) - x.fth * std::sin(th) / r;
                    const double fy   = x.fr * std::sin(th) + x.fth * std::cos(th) / r;
                    const double fxi  = x.fth * g.dtheta_dxi(j);
                    const double feta = (x.fr + x.fth * shape.kappa) * g.dr(i);
                    const double C    = convection(c, f, i, j);
                    const double Ci   = c.U * fxi + c.V * feta;            // index space
                    const double Cp   = exact[0].f * fx + exact[1].f * fy; // physical

                    ed = std::max(ed, std::fabs(laplacian(*s, f, i, j) - x.lap));
                    eu = std::max(eu, std::fabs(C - Ci));
                    em = std::max(em, std::fabs(Ci - Cp));
                    ew = std::max(ew, std::fabs(C - Cp));
                }
            }
        diffusion.add(k, ed);
        upwind.add(k, eu);
        metric.add(k, em);
        whole.add(k, ew);
    }
    for (const Convergence* c : {&diffusion, &upwind, &metric, &whole})
        expect_orders(shape, *c);
}

// The pressure equation solved by poiss, source and boundary rule included, on the polar grids
// (where the boundary rule ∂p/∂η = 0 is ∂p/∂r = 0). The source comes from u = ε·∂pₑ/∂x,
// v = ε·∂pₑ/∂y with dt = ε, so that D/dt − Q = ∇²pₑ + O(h²) − O(ε²), with
//   pₑ = F(r)·(1 + cos 2θ + 0.5·sin θ),  F = (r − 0.5)²·(R − r)²·exp(−(r − 0.5)),
// which has ∂pₑ/∂r = 0 on the wall and on the outer ring R. Neumann on both rings fixes p up to a
// constant only, and the discrete source meets the discrete compatibility condition only up to
// O(h²): the sweeps then shift p by a small constant each, which the comparison removes by
// taking p − pₑ less its mean over the swept nodes. ω = 1.9 saves sweeps; the shape the sweeps
// settle on depends on ω only through that O(h²) defect (1.8 moves the errors by about 2 %).
double p_solved(double r, double th, double R) {
    const double q = (r - 0.5) * (R - r);
    return q * q * std::exp(-(r - 0.5)) * (1 + std::cos(2 * th) + 0.5 * std::sin(th));
}

// Its gradient (∂pₑ/∂x, ∂pₑ/∂y).
std::array<double, 2> grad_p_solved(double r, double th, double R) {
    const double q = (r - 0.5) * (R - r), q1 = R + 0.5 - 2 * r; // q, dq/dr
    const double E = std::exp(-(r - 0.5));
    const double F = q * q * E, F1 = (2 * q * q1 - q * q) * E;
    const double A  = 1 + std::cos(2 * th) + 0.5 * std::sin(th);
    const double At = -2 * std::sin(2 * th) + 0.5 * std::cos(th); // dA/dθ
    const double pr = F1 * A, pth = F * At;
    return {pr * std::cos(th) - pth * std::sin(th) / r, pr * std::sin(th) + pth * std::cos(th) / r};
}

TEST(OrderOfAccuracy, PressureSolvedByTheSweeps) {
    const Shape polar{"polar", 0, 0};
    const double eps = 1e-6;
    Convergence solved{"pressure p - p_e (less its mean)", 2, 1.9};
    for (const int k : {-1, 0, 1}) {
        const Ogrid g(k, polar);
        auto s         = state_on(g);
        const double R = g.r(g.ny);
        for (int i = 0; i <= s->ny + 1; ++i)
            for (int j = 0; j <= s->nx + 2; ++j) {
                const auto [px, py] = grad_p_solved(g.r(i), g.theta(j, i), R);
                s->u(i, j)          = eps * px;
                s->v(i, j)          = eps * py;
            }
        s->dt     = eps;
        s->omgp   = 1.9;
        s->epsp   = 0; // every call makes itpmax sweeps
        s->itpmax = 100;
        // Sweep until the shape of p settles: its error changes by less than 1e-5 of itself.
        double e = 0, before = -1;
        int calls = 0;
        for (; calls < 100 && std::fabs(e - before) >= 1e-5 * e; ++calls) {
            poiss(*s);
            double mean = 0;
            for (int i = 2; i < s->ny; ++i)
                for (int j = 2; j <= s->nx; ++j)
                    mean += s->p(i, j) - p_solved(g.r(i), g.theta(j, i), R);
            mean /= (s->ny - 2) * (s->nx - 1);
            before = e;
            e      = 0;
            for (int i = 2; i < s->ny; ++i)
                for (int j = 2; j <= s->nx; ++j)
                    e = std::max(e,
                                 std::fabs(s->p(i, j) - p_solved(g.r(i), g.theta(j, i), R) - mean));
        }
        ASSERT_LT(calls, 100) << "the sweeps did not settle on level " << k;
        RecordProperty("sweeps on level " + std::to_string(k), calls * s->itpmax);
        solved.add(k, e);
    }
    expect_orders(polar, solved);
}

INSTANTIATE_TEST_SUITE_P(Grids, OrderOfAccuracyOn,
                         ::testing::Values(Shape{"polar", 0, 0}, kTwisted),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace viruraz
