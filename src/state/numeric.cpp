// The numeric-prefix rule of the window's fields, and strict decimal numbers for options and
// files, both through std::from_chars: correctly rounded, "." whatever the locale.
#include "state/numeric.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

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

namespace {

// from_chars takes no leading '+', but a writer elsewhere might put one: drop it before a
// digit or the decimal point (not before a second sign, nor before "inf" or "nan").
std::string_view without_plus(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && ((text[1] >= '0' && text[1] <= '9') || text[1] == '.'))
        text.remove_prefix(1);
    return text;
}

// Whether a decimal number out of the range of the doubles is so because it is too small:
// its first significant digit stands below the decimal point by the exponent's measure. Only
// ever asked of a number from_chars read in full, so the text is well-formed.
bool underflows(std::string_view text) {
    // The power of ten of the first significant digit, then the exponent added to it.
    const std::size_t m         = text[0] == '-' || text[0] == '+' ? 1 : 0;
    const std::size_t e         = text.find_first_of("eE");
    const std::string_view mant = text.substr(m, e == std::string_view::npos ? e : e - m);
    const std::size_t point     = std::min(mant.find('.'), mant.size());
    const std::size_t first     = mant.find_first_not_of("0.");
    if (first == std::string_view::npos)
        return true; // all zeros: no number that size overflows
    const long long magnitude =
        first < point ? (long long)(point - first) - 1 : -(long long)(first - point);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view ex = text.substr(e + 1);
        const bool negative = !ex.empty() && ex[0] == '-';
        if (!ex.empty() && (ex[0] == '-' || ex[0] == '+'))
            ex.remove_prefix(1);
        const auto [p, ec] = std::from_chars(ex.data(), ex.data() + ex.size(), exponent);
        (void)p;
        if (ec == std::errc::result_out_of_range)
            return negative;                      // an exponent beyond 18 digits decides alone
        exponent = std::min(exponent, 1LL << 60); // far beyond any double, and no overflow below
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent < 0;
}

} // namespace

Result<double> decimal_number(std::string_view text) {
    text                 = without_plus(text);
    double value         = 0;
    const char* last     = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range && ptr == last) {
        // A number too small for any double is as near to 0 as a double can be: it is 0.
        if (underflows(text))
            return text[0] == '-' ? -0.0 : 0.0;
        return failure("is beyond the range of 64-bit numbers");
    }
    if (ec != std::errc() || ptr != last)
        return failure("is not a number");
    if (!std::isfinite(value))
        return failure("is not a finite number");
    return value;
}

Result<long long> whole_number(std::string_view text) {
    text                 = without_plus(text);
    long long value      = 0;
    const char* last     = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), last, value);
    if (ec == std::errc::result_out_of_range && ptr == last)
        return failure("is beyond the range of 64-bit whole numbers");
    if (ec != std::errc() || ptr != last)
        return failure("is not a whole number");
    return value;
}

Result<float> single_number(std::string_view text) {
    const Result<double> d = decimal_number(text);
    if (!d)
        return failure(d.error());
    // Beyond the largest single, or a non-zero number that would become 0: refused, not rounded.
    if (std::fabs(*d) > double(std::numeric_limits<float>::max()) || (*d != 0 && float(*d) == 0))
        return failure("is beyond the range of 32-bit numbers");
    return float(*d);
}

std::string shortest_text(double value) {
    std::array<char, 32> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), r.ptr);
}

std::string shortest_text(float value) {
    std::array<char, 32> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), r.ptr);
}

} // namespace viruraz
