// Metrics of the index-plane mapping (x_ξ, x_η, y_ξ, y_η, 1/J) and the nine-point Laplacian
//   ∇²f = (α·f_ξξ − 2β·f_ξη + γ·f_ηη)/J² + ∇²ξ·f_ξ + ∇²η·f_η
// as coefficients c1..c5, each multiplying a raw index difference; nodes i = 2..ny−1, j = 2..nx
// only. Derivation: docs/method.md, "Metrics and the nine-point Laplacian".
#include "grid/grid.hpp"

namespace viruraz {

void vtrans(State& s) {
    for (int i = 2; i <= s.nym; ++i)
        for (int j = 2; j <= s.nx; ++j) {
            const int jm = j - 1;
            const int jp = (j == s.nx) ? 2 : j + 1; // ray nx is ray 1: the next one is ray 2

            // first derivatives, central, unit spacing
            const double xxi = 0.5 * (s.x(i, jp) - s.x(i, jm));
            const double xet = 0.5 * (s.x(i + 1, j) - s.x(i - 1, j));
            const double yxi = 0.5 * (s.y(i, jp) - s.y(i, jm));
            const double yet = 0.5 * (s.y(i + 1, j) - s.y(i - 1, j));
            s.xxi(i, j)      = xxi;
            s.xet(i, j)      = xet;
            s.yxi(i, j)      = yxi;
            s.yet(i, j)      = yet;

            // J = x_ξ·y_η − x_η·y_ξ
            const double J    = xxi * yet - xet * yxi;
            const double jinv = 1 / J;
            s.jinv(i, j)      = jinv;

            // second derivatives
            const double xxixi = s.x(i, jp) - 2 * s.x(i, j) + s.x(i, jm);
            const double yxixi = s.y(i, jp) - 2 * s.y(i, j) + s.y(i, jm);
            const double xetet = s.x(i + 1, j) - 2 * s.x(i, j) + s.x(i - 1, j);
            const double yetet = s.y(i + 1, j) - 2 * s.y(i, j) + s.y(i - 1, j);
            const double xxiet =
                0.25 * (s.x(i + 1, jp) - s.x(i + 1, jm) - s.x(i - 1, jp) + s.x(i - 1, jm));
            const double yxiet =
                0.25 * (s.y(i + 1, jp) - s.y(i + 1, jm) - s.y(i - 1, jp) + s.y(i - 1, jm));

            const double alpha = xet * xet + yet * yet;
            const double beta  = xet * xxi + yet * yxi;
            const double gamma = xxi * xxi + yxi * yxi;

            // Dx = α·x_ξξ − 2β·x_ξη + γ·x_ηη, Dy likewise
            const double Dx = alpha * xxixi - 2 * beta * xxiet + gamma * xetet;
            const double Dy = alpha * yxixi - 2 * beta * yxiet + gamma * yetet;

            const double jinv2 = jinv * jinv;
            const double jinv3 = jinv * jinv2;
            s.c1(i, j)         = alpha * jinv2;
            s.c2(i, j)         = 0.25 * (-2 * beta) * jinv2;
            s.c3(i, j)         = gamma * jinv2;
            s.c4(i, j)         = 0.5 * jinv3 * (xet * Dy - yet * Dx);
            s.c5(i, j)         = 0.5 * jinv3 * (yxi * Dx - xxi * Dy);
        }
}

} // namespace viruraz
