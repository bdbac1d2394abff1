#pragma once
// A real as the decimal a deck means by it: written with no more decimals than the deck gave
// it, so that the text compares equal to what the deck says (0.35, not 0.35000002).
#include <optional>
#include <string>
#include <string_view>

namespace tarven {

// The shortest decimal in fixed notation with at most `decimals` decimals that reads back
// (strtof) as v; none when no such decimal does (or v is not finite). Never "-0".
std::optional<std::string> shortest_decimal(float v, int decimals);

// The shortest decimal of v, or, when none with at most `decimals` decimals reads back as v,
// the shortest text that does (list_directed).
std::string decimal_text(float v, int decimals);

// The decimal with `decimals` decimals nearest to v, as that decimal times 10^decimals; none
// when it does not fit in a long long (or v is not finite).
std::optional<long long> scaled_decimal(float v, int decimals);

// The decimal scaled / 10^decimals, in fixed notation without trailing zeros. Never "-0".
std::string scaled_text(long long scaled, int decimals);

// The decimals of a text in fixed notation ("0.35": 2, "25": 0); -1 for any other text
// ("4e-05", "nan").
int decimals_of(std::string_view text);

// A text in fixed notation with zeros appended up to `decimals` decimals ("0.1", 2: "0.10");
// any other text, or one with as many decimals already, unchanged.
std::string padded_to(std::string text, int decimals);

}  // namespace tarven
