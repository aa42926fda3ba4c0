// Grid plot: every ring and every radial line of the O-grid as straight segments between
// neighbouring nodes, in the foreground colour, over whatever the area shows.
#include "display/display.hpp"
#include "display/screen.hpp"

namespace viruraz {

using screen::node_line;

void mesh_ij(const Counts& n, const View& w, Surface& g) {
    const PlotScope scope(g);
    // Rings: i = 1..ny, segments j → j + 1 for j = 1..nx − 1; node nx is node 1, so each closes.
    for (int i = 1; i <= n.ny; ++i)
        for (int j = 1; j <= n.nxm; ++j)
            node_line(w, g, i, j, i, j + 1);
    // Radial lines: i → i + 1 for i = 1..ny − 1, rays j = 1..nx (the seam's twice).
    for (int i = 1; i <= n.nym; ++i)
        for (int j = 1; j <= n.nx; ++j)
            node_line(w, g, i, j, i + 1, j);
}

void draw_grid(const State& s, const ViewParams& view, View& w, Surface& g) {
    co_maxmin(s, w);
    l_init(w, view);
    mesh_ij(s, w, g);
}

} // namespace viruraz
