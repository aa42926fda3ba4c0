"""Published figures of the flow past a circular cylinder in an unbounded stream, which the sweep
tool's plots and the validation document set the computed ones beside; and the radius of the
grid's rings, the one measure of a grid the figures are read against.

Kept beside viruraz-sweep (in the source tree, the build tree and the installed bin folder) and
imported by it and by validation/validate.py. Standard library only.
"""

from collections import namedtuple

# Williamson's fit of St against Re for parallel shedding, 50 <= Re <= 180 (Phys. Fluids 31,
# 2742, 1988): St = A/Re + B + C·Re.
WILLIAMSON_RANGE = (50.0, 180.0)
WILLIAMSON_FIT = (-3.3265, 0.1816, 1.6e-4)
WILLIAMSON_FIT_TEXT = "St = −3.3265/Re + 0.1816 + 1.6·10⁻⁴·Re"
WILLIAMSON_FIT_LABEL = "Williamson 1988 fit, parallel shedding"


def williamson_st(re):
    a, b, c = WILLIAMSON_FIT
    return a / re + b + c * re


# The onset of periodic shedding in the unbounded flow, and where it is published.
ONSET_RE = 47
ONSET_SOURCE = "Williamson 1996"

# Published mean drag of the unbounded flow: (source, [(Re, Cd)]). Steady solutions below the
# onset of shedding, time means of the periodic flow above it.
PUBLISHED_CD = [
    ("Dennis & Chang 1970", [(20, 2.045), (40, 1.522)]),
    ("Fornberg 1980", [(20, 2.000), (40, 1.498)]),
    ("Park, Kwon & Choi 1998", [(60, 1.39), (80, 1.35), (100, 1.33), (160, 1.32)]),
    ("Liu, Zheng & Sung 1998", [(100, 1.350), (200, 1.31)]),
]

# Published bands of the figures a run measures, by Re: the steady wakes at Re 20 and 40 and
# the periodic wake at Re 100. key names the figure (cd, length, separation, st, cl_ampl),
# name and unit are how a document shows it, low..high the band the sources span.
Band = namedtuple("Band", "re key name unit low high sources")

SOURCES_STEADY_CD = "Dennis & Chang 1970; Fornberg 1980"
SOURCES_STEADY_WAKE = "Coutanceau & Bouard 1977; Dennis & Chang 1970"
SOURCES_PERIODIC_ST = "Williamson 1996"
SOURCES_PERIODIC_FORCES = ("Liu, Zheng & Sung 1998; Park, Kwon & Choi 1998; "
                           "Posdziech & Grundmann 2007")

BANDS = [
    Band(20, "cd", "Cd", "", 2.00, 2.09, SOURCES_STEADY_CD),
    Band(20, "length", "L/D", "", 0.91, 0.94, SOURCES_STEADY_WAKE),
    Band(20, "separation", "separation angle", "°", 43.0, 45.0, SOURCES_STEADY_WAKE),
    Band(40, "cd", "Cd", "", 1.50, 1.55, SOURCES_STEADY_CD),
    Band(40, "length", "L/D", "", 2.13, 2.35, SOURCES_STEADY_WAKE),
    Band(40, "separation", "separation angle", "°", 53.0, 54.5, SOURCES_STEADY_WAKE),
    Band(100, "st", "St", "", 0.164, 0.166, SOURCES_PERIODIC_ST),
    Band(100, "cd", "mean Cd", "", 1.32, 1.35, SOURCES_PERIODIC_FORCES),
    Band(100, "cl_ampl", "Cl amplitude", "", 0.31, 0.34, SOURCES_PERIODIC_FORCES),
]

# The grid: the wall ring at radius 0.5 (the cylinder's diameter is 1), the first spacing
# WALL_SPACING, each further spacing gr times the one before.
WALL_SPACING = 0.005


def ring_radius(i, gr):
    """r_i = 0.5 + 0.005·(1 − grⁱ⁻¹)/(1 − gr), ring 1 on the wall; for gr = 1 its limit
    0.5 + 0.005·(i − 1). The same operations in the same order as the runner's grid."""
    if gr == 1:
        return 0.5 + WALL_SPACING * (i - 1)
    return 0.5 + WALL_SPACING * (1 - gr ** (i - 1)) / (1 - gr)


def outer_radius(ny, gr):
    """The radius of the outer ring, in diameters from the centre."""
    return ring_radius(ny, gr)
