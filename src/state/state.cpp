// Parameters of a run and the set-up of the state before the grid is built.
#include "state/state.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace viruraz {

double num_prefix(std::string_view text) {
    // Blanks anywhere are ignored, so "1 2" reads as 12.
    std::string s;
    for (const char c : text)
        if (c != ' ' && c != '\t')
            s += c;

    // Longest prefix of the form [sign] digits [. digits] [(E|D) [sign] digits].
    std::size_t k     = 0;
    const auto digits = [&] {
        const std::size_t k0 = k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9')
            ++k;
        return k - k0;
    };
    if (k < s.size() && (s[k] == '+' || s[k] == '-'))
        ++k;
    std::size_t mantissa = digits();
    if (k < s.size() && s[k] == '.') {
        ++k;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0;
    std::size_t end = k;
    if (k < s.size() && (s[k] == 'E' || s[k] == 'e' || s[k] == 'D' || s[k] == 'd')) {
        ++k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            ++k;
        if (digits() > 0)
            end = k;
    }

    std::string num = s.substr(0, end);
    for (char& c : num)
        if (c == 'D' || c == 'd')
            c = 'E';
    const char* first    = num.data() + (num[0] == '+' ? 1 : 0);
    double value         = 0;
    const auto [ptr, ec] = std::from_chars(first, num.data() + num.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Either too large (±∞) or too small (0): tell them apart by the exponent's sign.
        const auto ex    = num.find_first_of("Ee");
        const bool tiny  = ex != std::string::npos && num[ex + 1] == '-';
        const double mag = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return num[0] == '-' ? -mag : mag;
    }
    (void)ptr;
    return value;
}

int count_from(double value) {
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return 0;
    return int(std::nearbyint(value)); // the default rounding mode: half to even
}

Params params_from(const ParamTexts& texts) {
    Params prm;
    prm.nx    = count_from(num_prefix(texts.text1));
    prm.ny    = count_from(num_prefix(texts.text2));
    prm.re    = num_prefix(texts.text3);
    prm.dt    = num_prefix(texts.text4);
    prm.nstep = count_from(num_prefix(texts.text5));
    prm.gr    = num_prefix(texts.text7);
    return prm;
}

std::optional<std::string> invalid_params(const Params& prm) {
    if (prm.nx < kNxMin || prm.nx > kNxMax)
        return "nx must be a whole number from " + std::to_string(kNxMin) + " to "
               + std::to_string(kNxMax) + " (it is " + std::to_string(prm.nx) + ")";
    if (prm.ny < kNyMin || prm.ny > kNyMax)
        return "ny must be a whole number from " + std::to_string(kNyMin) + " to "
               + std::to_string(kNyMax) + " (it is " + std::to_string(prm.ny) + ")";
    if (!std::isfinite(prm.re) || prm.re <= 0)
        return "re must be a finite number greater than 0";
    if (!std::isfinite(prm.dt) || prm.dt <= 0)
        return "dt must be a finite number greater than 0";
    if (!std::isfinite(prm.gr) || prm.gr <= 0)
        return "gr must be a finite number greater than 0";
    return std::nullopt;
}

void init(Constants& s, double re, double dt, int nstep) {
    s.re     = re;
    s.dt     = dt;
    s.nstep  = nstep;
    s.rei    = 1 / s.re;
    s.itpmax = 150;
    s.epsp   = 0.001;
    s.omgp   = 1.8;
    s.itvmax = 30;
    s.epsv   = 1e-8;
    s.omgv   = 1.0;
}

void setup(State& s, const Params& prm) {
    s.nx  = prm.nx;
    s.ny  = prm.ny;
    s.nx1 = s.nx + 1;
    s.ny1 = s.ny + 1;
    s.nxm = s.nx - 1;
    s.nym = std::int16_t(s.ny - 1);
    // The nodes start at rest; ghost nodes keep the zero they were created with.
    for (int i = 1; i <= s.ny; ++i)
        for (int j = 1; j <= s.nx; ++j) {
            s.u(i, j)  = 0;
            s.v(i, j)  = 0;
            s.p(i, j)  = 0;
            s.uo(i, j) = 0;
            s.vo(i, j) = 0;
        }
    s.t  = 0;
    s.nt = 0;
    init(s, prm.re, prm.dt, prm.nstep);
}

} // namespace viruraz
