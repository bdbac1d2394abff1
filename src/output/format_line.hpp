#pragma once
// Fixed-width output fields in the style of Fortran edit descriptors. Every number written
// to an output file goes through these functions.
//
// Common rules:
// - A field of width w <= 0 is empty.
// - A value that does not fit its field, a non-finite value and an impossible descriptor
//   (F with d < 0, E with d < 1) print as w asterisks, so no "nan" or "inf" text can reach
//   an output file.
// - Reals are rounded from their exact binary value, exact ties to even.
// - A negative real keeps its minus sign even when it rounds to zero, and so does -0.0
//   ("-0.00" in F5.2), as Fortran runtimes print by default.
// - The zero before the point of a value below 1 is printed only when the field has room
//   for it (F6.3 of 0.5 is " 0.500", F4.3 is ".500").
// The conversion does not depend on the C locale.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarven {

// I w: the integer right-justified in w characters.
std::string format_i(long value, int w);
// F w.d: the value rounded to d decimals, right-justified in w characters. The point is always
// printed, also for d = 0 (F5.0 of 2.0 is "   2.").
std::string format_f(float value, int w, int d);
// E w.d: a mantissa below 1 in magnitude with d digits, first digit non-zero unless the value
// is zero, followed by the exponent: E11.4 of 12.5 is " 0.1250E+02", of 0 is " 0.0000E+00".
// An exponent beyond two digits would take the Fortran form 0.1000+100; single-precision
// exponents (-44 to +39) never need it.
std::string format_e(float value, int w, int d);

// Builds one output line field by field, left to right.
class LineBuilder {
public:
    LineBuilder& x(int n);                         // nX: n blanks
    LineBuilder& text(std::string_view literal);   // literal text, as is
    LineBuilder& a(std::string_view text, int w);  // A w: right-justified, or the leftmost w characters
    LineBuilder& i(long value, int w);             // I w
    LineBuilder& l(bool value, int w = 1);         // L w: w-1 blanks, then T or F
    LineBuilder& f(float value, int w, int d);     // F w.d
    LineBuilder& e(float value, int w, int d);     // E w.d

    const std::string& str() const { return line_; }
    // Columns (1-based) of the first F or E field given a value that is not finite (it prints
    // as asterisks); 0 when there is none.
    int non_finite_first() const { return non_finite_first_; }
    int non_finite_last() const { return non_finite_last_; }

private:
    void note_non_finite(float value, std::size_t start);

    std::string line_;
    int non_finite_first_ = 0, non_finite_last_ = 0;
};

}  // namespace tarven
