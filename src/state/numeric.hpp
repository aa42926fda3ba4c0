// Numbers from text, by two rules. The window's fields take the numeric prefix of whatever is
// typed (num_prefix) and refuse nothing, so a field reads as the number its text begins with
// ("100 steps" is 100, "abc" is 0). Options and files take a decimal number and nothing else
// (decimal_number, whole_number, single_number), so a slip of the keyboard is refused with a
// reason instead of being read as some other number. "." is the decimal separator whatever the
// locale.
#pragma once

#include "state/result.hpp"

#include <string>
#include <string_view>

namespace viruraz {

// Numeric value of a parameter text: blanks skipped anywhere, then the longest prefix that is a
// decimal number (sign, digits, ".", exponent by E or D); no such prefix gives 0. A number too
// large for a double gives ±infinity.
double num_prefix(std::string_view text);

// Counts in a text become integers by rounding half to even (2.5 gives 2, 3.5 gives 4); a value
// that is not finite or lies beyond ±1e9 gives 0. A text must give the same count, and so the
// same grid, in every run made from it: the rule is fixed.
int count_from(double value);

// A finite decimal number and nothing else: optional sign, digits with an optional fraction,
// optional exponent (E or e); no blanks. A number too small for any double (1e-330) is 0, as
// one between the normal doubles and 0 is the subnormal nearest it. Otherwise why not, as a
// phrase that follows the value's name: "is not a number", "is beyond the range of 64-bit
// numbers", "is not a finite number".
Result<double> decimal_number(std::string_view text);

// A whole decimal number with an optional sign and nothing else; otherwise "is not a whole
// number" or "is beyond the range of 64-bit whole numbers".
Result<long long> whole_number(std::string_view text);

// A decimal number (as decimal_number) held in single precision: the nearest single to the
// nearest double. The window's placement is kept in its settings store as such numbers, and a
// store must give the same placement whoever wrote it, so the conversion is fixed. A number
// beyond the singles, or one that only a zero could stand for, "is beyond the range of 32-bit
// numbers".
Result<float> single_number(std::string_view text);

// The shortest decimal text that reads back to the same value: "61", "0.01", "1.155", "1e+20".
std::string shortest_text(double value);
std::string shortest_text(float value);

} // namespace viruraz
