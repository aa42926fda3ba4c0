// Vorticity on the whole grid:  ω = v_x − u_y = ( y_η·v_ξ − y_ξ·v_η − x_ξ·u_η + x_η·u_ξ ) / J.
// ξ differences are central and periodic (the ray before ray 1 is ray nx − 1); η differences
// are central inside, (−3f₁ + 4f₂ − f₃)/2 at the wall and (3f_ny − 4f_ny−1 + f_ny−2)/2 outside.
#include "analysis/vorticity.hpp"

namespace viruraz {

// η derivative of f at ring i by the difference the ring allows.
template <class F> static double d_eta(const F& f, int i, int j, int ny) {
    if (i == 1)
        return 0.5 * (-3 * f(1, j) + 4 * f(2, j) - f(3, j));
    if (i == ny)
        return 0.5 * (3 * f(ny, j) - 4 * f(ny - 1, j) + f(ny - 2, j));
    return 0.5 * (f(i + 1, j) - f(i - 1, j));
}

// ω at a wall or outer-ring node, with metrics formed there.
static double edge_vorticity(const State& s, int i, int j) {
    const int jm      = j == 1 ? s.nx - 1 : j - 1; // periodic neighbours in ξ
    const int jp      = j == s.nx ? 2 : j + 1;
    const double xxi  = 0.5 * (s.x(i, jp) - s.x(i, jm)); // x_ξ
    const double yxi  = 0.5 * (s.y(i, jp) - s.y(i, jm)); // y_ξ
    const double uxi  = 0.5 * (s.u(i, jp) - s.u(i, jm)); // u_ξ
    const double vxi  = 0.5 * (s.v(i, jp) - s.v(i, jm)); // v_ξ
    const double xet  = d_eta(s.x, i, j, s.ny);          // x_η
    const double yet  = d_eta(s.y, i, j, s.ny);          // y_η
    const double ueta = d_eta(s.u, i, j, s.ny);          // u_η
    const double veta = d_eta(s.v, i, j, s.ny);          // v_η
    const double J    = xxi * yet - xet * yxi;
    return (yet * vxi - yxi * veta - xxi * ueta + xet * uxi) / J;
}

void vorticity(const State& s, Node& w) {
    const int nx = s.nx, ny = s.ny;
    for (int j = 2; j <= nx; ++j)
        w(1, j) = edge_vorticity(s, 1, j);
    // ω = jinv·( yet·v_ξ − yxi·v_η − xxi·u_η + xet·u_ξ ), central differences; the ray after
    // ray nx is ray 2, read directly rather than through the ghost column.
    for (int i = 2; i <= ny - 1; ++i)
        for (int j = 2; j <= nx; ++j) {
            const int jp      = j == nx ? 2 : j + 1;
            const double uxi  = 0.5 * (s.u(i, jp) - s.u(i, j - 1));    // u_ξ
            const double ueta = 0.5 * (s.u(i + 1, j) - s.u(i - 1, j)); // u_η
            const double vxi  = 0.5 * (s.v(i, jp) - s.v(i, j - 1));    // v_ξ
            const double veta = 0.5 * (s.v(i + 1, j) - s.v(i - 1, j)); // v_η
            w(i, j) =
                s.jinv(i, j)
                * (s.yet(i, j) * vxi - s.yxi(i, j) * veta - s.xxi(i, j) * ueta + s.xet(i, j) * uxi);
        }
    for (int j = 2; j <= nx; ++j)
        w(ny, j) = edge_vorticity(s, ny, j);
    for (int i = 1; i <= ny; ++i)
        w(i, 1) = w(i, nx);
}

} // namespace viruraz
