#include "deck/field_text.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "input/deck_file.hpp"

namespace tarven {

namespace {

struct Decimal {
    bool negative = false;
    std::string digits;  // without leading zeros; empty for zero
    int exponent = 0;    // value = digits x 10^exponent
};

std::optional<Decimal> parse_decimal(const std::string& text, int implied_decimals) {
    const std::string s = without_blanks(text);
    Decimal d;
    if (s.empty()) return d;
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-') d.negative = s[i++] == '-';
    std::string digits;
    bool point = false;
    int after_point = 0;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') {
            digits.push_back(s[i]);
            if (point) ++after_point;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return std::nullopt;
    long exponent = 0;
    if (i < s.size()) {
        const char c = s[i];
        if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return std::nullopt;
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        if (i == s.size()) return std::nullopt;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9' || exponent > 1000) return std::nullopt;
            exponent = exponent * 10 + (s[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    exponent -= point ? after_point : implied_decimals;
    const std::size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) return Decimal{};
    digits.erase(0, lead);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    if (exponent + static_cast<long>(digits.size()) > 60 || exponent < -60) return std::nullopt;
    d.digits = digits;
    d.exponent = static_cast<int>(exponent);
    return d;
}

// Fixed notation: "-0.035", "1500", "0".
std::string fixed_text(const Decimal& d) {
    if (d.digits.empty()) return "0";
    std::string out;
    const int n = static_cast<int>(d.digits.size());
    if (d.exponent >= 0) {
        out = d.digits + std::string(static_cast<std::size_t>(d.exponent), '0');
    } else if (-d.exponent < n) {
        out = d.digits.substr(0, static_cast<std::size_t>(n + d.exponent)) + "." +
              d.digits.substr(static_cast<std::size_t>(n + d.exponent));
    } else {
        out = "0." + std::string(static_cast<std::size_t>(-d.exponent - n), '0') + d.digits;
    }
    return (d.negative ? "-" : "") + out;
}

}  // namespace

bool fits_single_precision(const std::string& decimal) {
    const float v = std::strtof(decimal.c_str(), nullptr);
    return std::isfinite(v);
}

std::optional<std::string> canonical_decimal(const std::string& text) {
    const std::string s = without_blanks(text);
    if (s.empty()) return std::nullopt;
    const auto d = parse_decimal(s, 0);
    if (!d) return std::nullopt;
    return fixed_text(*d);
}

std::optional<std::string> field_decimal(const std::string& text, int decimals) {
    const auto d = parse_decimal(text, decimals);
    if (!d) return std::nullopt;
    return fixed_text(*d);
}

std::optional<std::string> real_field_text(const std::string& decimal, int width) {
    const auto d = parse_decimal(decimal, 0);
    if (!d || width < 1) return std::nullopt;
    const std::string fixed = fixed_text(*d);
    if (!fits_single_precision(fixed)) return std::nullopt;
    const std::string sign = d->negative ? "-" : "";
    std::vector<std::string> forms;
    // Fixed notation with its point: "0.35", "100.".
    forms.push_back(fixed.find('.') == std::string::npos ? fixed + "." : fixed);
    // Without the zero before the point: ".35".
    const std::string unsigned_fixed = d->negative ? fixed.substr(1) : fixed;
    if (unsigned_fixed.rfind("0.", 0) == 0) forms.push_back(sign + unsigned_fixed.substr(1));
    // A mantissa with one digit before its point and an exponent: "1.5E6", "2.E-5".
    if (!d->digits.empty()) {
        const int exponent = d->exponent + static_cast<int>(d->digits.size()) - 1;
        forms.push_back(sign + d->digits.substr(0, 1) + "." + d->digits.substr(1) + "E" +
                        std::to_string(exponent));
    }
    for (const std::string& form : forms) {
        if (static_cast<int>(form.size()) <= width) {
            return std::string(static_cast<std::size_t>(width) - form.size(), ' ') + form;
        }
    }
    return std::nullopt;
}

std::optional<std::string> integer_field_text(long long value, int width) {
    const std::string text = std::to_string(value);
    if (width < 1 || static_cast<int>(text.size()) > width) return std::nullopt;
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

}  // namespace tarven
