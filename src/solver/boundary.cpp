// Boundary rules of the velocity and the pressure. Each pass runs to its end before the next,
// so the seam pass, coming last, decides the corners of the seam (docs/method.md, "Boundary
// rules").
#include "solver/navi_kernel.hpp"
#include "solver/solver.hpp"

namespace viruraz {

void boundv(State& s) {
    const int nx = s.nx, ny = s.ny;
    // Outer ring: uniform stream; ghost row mirrors row ny−1 (u even, v odd about v = 0).
    for (int j = 1; j <= nx; ++j) {
        s.u(ny + 1, j) = s.u(ny - 1, j);
        s.v(ny + 1, j) = -s.v(ny - 1, j);
        s.u(ny, j)     = 1;
        s.v(ny, j)     = 0;
    }
    // Wall: no slip; ghost row i = 0 is the linear extrapolation through the wall value 0.
    for (int j = 1; j <= nx; ++j) {
        s.u(1, j) = 0;
        s.v(1, j) = 0;
        s.u(0, j) = -s.u(2, j);
        s.v(0, j) = -s.v(2, j);
    }
    // Periodic seam: column 1 is column nx; ghost columns 0, nx+1, nx+2 are nx−1, 2, 3.
    for (int i = 1; i <= ny; ++i) {
        s.u(i, 0)      = s.u(i, nx - 1);
        s.v(i, 0)      = s.v(i, nx - 1);
        s.u(i, 1)      = s.u(i, nx);
        s.v(i, 1)      = s.v(i, nx);
        s.u(i, nx + 1) = s.u(i, 2);
        s.v(i, nx + 1) = s.v(i, 2);
        s.u(i, nx + 2) = s.u(i, 3);
        s.v(i, nx + 2) = s.v(i, 3);
    }
}

void boundv_field(NodeV& f, int nx, int ny, double ring, bool odd) {
    // The rules of boundv for one component, in the same order.
    for (int j = 1; j <= nx; ++j) {
        f(ny + 1, j) = odd ? -f(ny - 1, j) : f(ny - 1, j);
        f(ny, j)     = ring;
    }
    for (int j = 1; j <= nx; ++j) {
        f(1, j) = 0;
        f(0, j) = -f(2, j);
    }
    for (int i = 1; i <= ny; ++i) {
        f(i, 0)      = f(i, nx - 1);
        f(i, 1)      = f(i, nx);
        f(i, nx + 1) = f(i, 2);
        f(i, nx + 2) = f(i, 3);
    }
}

void boundp(State& s) {
    const int nx = s.nx, ny = s.ny;
    // ∂p/∂η = 0 at both boundaries by the second-order one-sided difference:
    // −3·p₁ + 4·p₂ − p₃ = 0 at the wall, 3·p_ny − 4·p_ny−1 + p_ny−2 = 0 outside.
    for (int j = 1; j <= nx; ++j) {
        s.p(1, j)  = (4 * s.p(2, j) - s.p(3, j)) / 3;
        s.p(ny, j) = (4 * s.p(ny - 1, j) - s.p(ny - 2, j)) / 3;
    }
    // Periodic seam.
    for (int i = 1; i <= ny; ++i) {
        s.p(i, 1)      = s.p(i, nx);
        s.p(i, nx + 1) = s.p(i, 2);
    }
}

} // namespace viruraz
