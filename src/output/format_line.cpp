#include "output/format_line.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <utility>

// Each field is converted in place at the end of the output string, then justified, so a
// line is built without temporary buffers. std::to_chars rounds the exact binary value with
// ties to even and ignores the locale.

namespace tarven {
namespace {

void append_stars(std::string& out, int w) {
    if (w > 0) out.append(static_cast<std::size_t>(w), '*');
}

// Right-justifies the characters from `start` to the end of `out` in a field of width w, or
// replaces them by asterisks when they do not fit.
void justify(std::string& out, std::size_t start, int w) {
    const std::size_t len = out.size() - start;
    const auto width = static_cast<std::size_t>(w);
    if (len > width) {
        out.resize(start);
        append_stars(out, w);
    } else {
        out.insert(start, width - len, ' ');
    }
}

void append_i(std::string& out, long value, int w) {
    if (w <= 0) return;
    char buf[24];  // a 64-bit long with its sign
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    const std::size_t start = out.size();
    out.append(buf, res.ptr);
    justify(out, start, w);
}

void append_f(std::string& out, float value, int w, int d) {
    if (w <= 0) return;
    // The point and d decimals must fit at the least.
    if (d < 0 || d + 1 > w || !std::isfinite(value)) {
        append_stars(out, w);
        return;
    }
    const std::size_t start = out.size();
    // Room for a sign, the 39 integer digits of the largest float, the point and d decimals.
    out.resize(start + 41 + static_cast<std::size_t>(d));
    const auto res = std::to_chars(out.data() + start, out.data() + out.size(), static_cast<double>(value),
                                   std::chars_format::fixed, d);
    out.resize(static_cast<std::size_t>(res.ptr - out.data()));
    if (d == 0) out.push_back('.');

    // [-]0.ddd: drop the zero when the field has no room for it. It stays for d = 0, where
    // it is the only digit.
    const std::size_t zero = start + (out[start] == '-' ? 1 : 0);
    if (out.size() - start > static_cast<std::size_t>(w) && d > 0 && out[zero] == '0') {
        out.erase(zero, 1);
    }
    justify(out, start, w);
}

void append_e(std::string& out, float value, int w, int d) {
    if (w <= 0) return;
    // The shortest form is .ddddE+xx.
    if (d < 1 || d + 5 > w || !std::isfinite(value)) {
        append_stars(out, w);
        return;
    }
    const std::size_t start = out.size();
    // Room for "-d.", d - 1 digits and an exponent of up to three digits.
    out.resize(start + 7 + static_cast<std::size_t>(d));
    const auto res = std::to_chars(out.data() + start, out.data() + out.size(), static_cast<double>(value),
                                   std::chars_format::scientific, d - 1);
    out.resize(static_cast<std::size_t>(res.ptr - out.data()));

    // [-]D.DDDe±XX: read and cut the exponent, which is one more for a mantissa below 1.
    const std::size_t e_pos = out.find('e', start);
    int exponent = 0;
    std::from_chars(out.data() + e_pos + 2, out.data() + out.size(), exponent);
    if (out[e_pos + 1] == '-') exponent = -exponent;
    if (value != 0.0f) ++exponent;
    out.resize(e_pos);

    // D.DDD becomes .DDDD; to_chars writes no point when there is one digit only.
    const std::size_t lead = start + (out[start] == '-' ? 1 : 0);
    if (d > 1) {
        std::swap(out[lead], out[lead + 1]);
    } else {
        out.insert(lead, 1, '.');
    }

    const int magnitude = std::abs(exponent);
    if (magnitude <= 99) out.push_back('E');
    out.push_back(exponent < 0 ? '-' : '+');
    if (magnitude > 99) out.push_back(static_cast<char>('0' + magnitude / 100));
    out.push_back(static_cast<char>('0' + magnitude / 10 % 10));
    out.push_back(static_cast<char>('0' + magnitude % 10));

    if (out.size() - start < static_cast<std::size_t>(w)) out.insert(lead, 1, '0');
    justify(out, start, w);
}

}  // namespace

std::string format_i(long value, int w) {
    std::string s;
    append_i(s, value, w);
    return s;
}

std::string format_f(float value, int w, int d) {
    std::string s;
    append_f(s, value, w, d);
    return s;
}

std::string format_e(float value, int w, int d) {
    std::string s;
    append_e(s, value, w, d);
    return s;
}

LineBuilder& LineBuilder::x(int n) {
    if (n > 0) line_.append(static_cast<std::size_t>(n), ' ');
    return *this;
}

LineBuilder& LineBuilder::text(std::string_view literal) {
    line_.append(literal);
    return *this;
}

LineBuilder& LineBuilder::a(std::string_view text, int w) {
    if (w <= 0) return *this;
    const auto width = static_cast<std::size_t>(w);
    if (text.size() < width) line_.append(width - text.size(), ' ');
    line_.append(text.substr(0, width));
    return *this;
}

LineBuilder& LineBuilder::i(long value, int w) {
    append_i(line_, value, w);
    return *this;
}

LineBuilder& LineBuilder::l(bool value, int w) {
    if (w <= 0) return *this;
    line_.append(static_cast<std::size_t>(w - 1), ' ');
    line_.push_back(value ? 'T' : 'F');
    return *this;
}

void LineBuilder::note_non_finite(float value, std::size_t start) {
    if (std::isfinite(value) || non_finite_first_ != 0 || line_.size() == start) return;
    non_finite_first_ = static_cast<int>(start) + 1;
    non_finite_last_ = static_cast<int>(line_.size());
}

LineBuilder& LineBuilder::f(float value, int w, int d) {
    const std::size_t start = line_.size();
    append_f(line_, value, w, d);
    note_non_finite(value, start);
    return *this;
}

LineBuilder& LineBuilder::e(float value, int w, int d) {
    const std::size_t start = line_.size();
    append_e(line_, value, w, d);
    note_non_finite(value, start);
    return *this;
}

}  // namespace tarven
