/*
 * Writes the short account of a run to one stream and counts warnings passing through another. The
 * counting buffer forwards the text it receives and matches the warning prefix character by
 * character; the caller hands the resulting count to the closing account line.
 */
#include "run/run_account.hpp"

#include <string_view>

#include "common/console.hpp"
#include "output/banner.hpp"
#include "run/progress.hpp"

namespace tarven {

namespace {

// Its first character occurs in it once, so a mismatch restarts the match at that character.
constexpr std::string_view warning_prefix = "tarven: warning: ";

// Only exactly 1 takes the singular: 0 gives "0 families".
std::string plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void RunAccount::started(long long combinations, long long families, const std::string& output_size) {
    if (!shown_) return;
    Console banner(out_);
    logo(banner);
    out_ << plural(combinations, "combination", "combinations") << " in "
         << plural(families, "family", "families") << ", " << output_size << "\n"
         << std::flush;
}

void RunAccount::finished(const std::filesystem::path& output_dir, int warnings, Clock::time_point now) {
    if (!shown_) return;
    // Measured from the construction of the account, so work done before the start line counts
    // too.
    const double seconds = std::chrono::duration<double>(now - began_).count();
    out_ << "Results in " << output_dir.string() << ", the console text in "
         << (output_dir / console_log_name).string() << '\n'
         << "Done in " << duration_text(seconds);
    if (warnings > 0) out_ << "; " << plural(warnings, "warning", "warnings") << " on standard error";
    out_ << '\n' << std::flush;
}

// The match state outlives a call, so a prefix split over several writes still counts once.
// matched_ stays below the prefix length, which keeps the index valid.
void WarningCount::scan(char c) {
    if (c == warning_prefix[matched_]) {
        if (++matched_ == warning_prefix.size()) {
            ++warnings_;
            matched_ = 0;
        }
    } else {
        // The mismatched character may itself begin a prefix: in "ttarven: warning: " the second t
        // sets matched_ to 1.
        matched_ = c == warning_prefix[0] ? 1 : 0;
    }
}

WarningCount::int_type WarningCount::overflow(int_type c) {
    // End-of-file carries no character to forward; any other value reports success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    scan(traits_type::to_char_type(c));
    return out_->sputc(traits_type::to_char_type(c));
}

std::streamsize WarningCount::xsputn(const char* text, std::streamsize n) {
    for (std::streamsize i = 0; i < n; ++i) scan(text[i]);
    return out_->sputn(text, n);
}

}  // namespace tarven
