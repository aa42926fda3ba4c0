// The pressure and momentum solves written node by node straight from their formulas, with the
// state's checked accessors: the yardstick that the row kernels must match to the last bit.
#pragma once

#include "solver/solver.hpp"

#include <cmath>
#include <memory>

namespace viruraz::reference {

inline void poiss(State& s, int& itp) {
    for (int i = 2; i <= s.ny - 1; ++i)
        for (int j = 2; j <= s.nx; ++j) {
            const double uxi  = 0.5 * (s.u(i, j + 1) - s.u(i, j - 1));
            const double ueta = 0.5 * (s.u(i + 1, j) - s.u(i - 1, j));
            const double vxi  = 0.5 * (s.v(i, j + 1) - s.v(i, j - 1));
            const double veta = 0.5 * (s.v(i + 1, j) - s.v(i - 1, j));
            const double A    = s.yet(i, j) * uxi - s.yxi(i, j) * ueta;
            const double B    = s.xxi(i, j) * veta - s.xet(i, j) * vxi;
            const double C    = s.xxi(i, j) * ueta - s.xet(i, j) * uxi;
            const double E    = s.yet(i, j) * vxi - s.yxi(i, j) * veta;
            const double Q    = s.jinv(i, j) * s.jinv(i, j) * (A * A + B * B + 2 * C * E);
            const double D    = s.jinv(i, j) * (A + B);
            s.rhsp(i, j)      = Q - D / s.dt;
        }
    for (itp = 1; itp <= s.itpmax; ++itp) {
        double S = 0;
        boundp(s);
        for (int i = 2; i <= s.ny - 1; ++i)
            for (int j = 2; j <= s.nx; ++j) {
                const auto& p   = s.p;
                const double p0 = p(i, j);
                const double T =
                    s.c1(i, j) * (p(i, j - 1) + p(i, j + 1))
                    + s.c2(i, j)
                          * (p(i + 1, j + 1) - p(i + 1, j - 1) - p(i - 1, j + 1) + p(i - 1, j - 1))
                    + s.c3(i, j) * (p(i - 1, j) + p(i + 1, j))
                    + s.c4(i, j) * (p(i, j + 1) - p(i, j - 1))
                    + s.c5(i, j) * (p(i + 1, j) - p(i - 1, j)) + s.rhsp(i, j);
                const double delta = 0.5 * T / (s.c1(i, j) + s.c3(i, j)) - p0;
                s.p(i, j)          = p0 + s.omgp * delta;
                S                  = S + delta * delta;
            }
        if (std::sqrt(S / (s.nx - 1) / (s.ny - 1)) < s.epsp)
            return;
    }
    itp = s.itpmax;
}

inline int navi(State& s) {
    const int nx = s.nx, ny = s.ny;
    for (int i = 1; i <= ny; ++i)
        for (int j = 1; j <= nx; ++j) {
            s.uc(i, j) = s.jinv(i, j) * (s.yet(i, j) * s.u(i, j) - s.xet(i, j) * s.v(i, j));
            s.vc(i, j) = s.jinv(i, j) * (s.xxi(i, j) * s.v(i, j) - s.yxi(i, j) * s.u(i, j));
        }
    for (int i = 2; i <= ny - 1; ++i)
        for (int j = 2; j <= nx; ++j) {
            s.uoo(i, j) = s.uo(i, j);
            s.voo(i, j) = s.vo(i, j);
            s.uo(i, j)  = s.u(i, j);
            s.vo(i, j)  = s.v(i, j);
            s.dia(i, j) = 1
                          / ((1.5 * (std::fabs(s.uc(i, j)) + std::fabs(s.vc(i, j)))
                              + 2 * s.rei * (s.c1(i, j) + s.c3(i, j)))
                                 * 2 * s.dt
                             + 3);
            s.px(i, j) = s.jinv(i, j) * 0.5
                         * (s.yet(i, j) * (s.p(i, j + 1) - s.p(i, j - 1))
                            - s.yxi(i, j) * (s.p(i + 1, j) - s.p(i - 1, j)));
            s.py(i, j) = s.jinv(i, j) * 0.5
                         * (s.xxi(i, j) * (s.p(i + 1, j) - s.p(i - 1, j))
                            - s.xet(i, j) * (s.p(i, j + 1) - s.p(i, j - 1)));
            s.uoo(i, j) = 4 * s.uo(i, j) - s.uoo(i, j);
            s.voo(i, j) = 4 * s.vo(i, j) - s.voo(i, j);
        }
    const double r12 = 1.0 / 12, dt2 = 2 * s.dt;
    int itv = 1;
    for (itv = 1; itv <= s.itvmax; ++itv) {
        double ssq = 0;
        for (int i = 2; i <= ny - 1; ++i) {
            for (int j = 2; j <= nx; ++j) {
                const double U = s.uc(i, j), V = s.vc(i, j);
                double R[2];
                const NodeV* fields[2] = {&s.u, &s.v};
                for (int k = 0; k < 2; ++k) {
                    const NodeV& f  = *fields[k];
                    const double Ax = 8 * (f(i, j + 1) - f(i, j - 1)) + f(i, j - 2) - f(i, j + 2);
                    const double Bx = f(i, j + 2) - 4 * (f(i, j + 1) + f(i, j - 1)) + f(i, j - 2);
                    const double Ae = 8 * (f(i + 1, j) - f(i - 1, j)) + f(i - 2, j) - f(i + 2, j);
                    const double Be = f(i + 2, j) - 4 * (f(i + 1, j) + f(i - 1, j)) + f(i - 2, j);
                    const double cv =
                        U * Ax + 3 * std::fabs(U) * Bx + V * Ae + 3 * std::fabs(V) * Be;
                    const double lap = s.c1(i, j) * (f(i, j + 1) + f(i, j - 1))
                                       + s.c2(i, j)
                                             * (f(i + 1, j + 1) - f(i + 1, j - 1) - f(i - 1, j + 1)
                                                + f(i - 1, j - 1))
                                       + s.c3(i, j) * (f(i + 1, j) + f(i - 1, j))
                                       + s.c4(i, j) * (f(i, j + 1) - f(i, j - 1))
                                       + s.c5(i, j) * (f(i + 1, j) - f(i - 1, j));
                    R[k] = s.rei * lap + (-cv * r12 - (k == 0 ? s.px(i, j) : s.py(i, j)));
                }
                const double du = (R[0] * dt2 + s.uoo(i, j)) * s.dia(i, j) - s.u(i, j);
                const double dv = (R[1] * dt2 + s.voo(i, j)) * s.dia(i, j) - s.v(i, j);
                ssq             = ssq + du * du;
                ssq             = ssq + dv * dv;
                s.urow[j]       = s.u(i, j) + s.omgv * du;
                s.vrow[j]       = s.v(i, j) + s.omgv * dv;
            }
            for (int j = 2; j <= nx; ++j) {
                s.u(i, j) = s.urow[j];
                s.v(i, j) = s.vrow[j];
            }
        }
        boundv(s);
        if (std::sqrt(ssq / ((ny - 2) * (nx - 1))) < s.epsv)
            return itv;
    }
    return s.itvmax;
}

} // namespace viruraz::reference
