#include "common/error_log.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/output_file.hpp"
#include "common/stop.hpp"

namespace tarven {

std::string_view error_message(int code) {
    switch (code) {
        case 3:
            return "*** ERROR -- VARIATION IN PHI OR SIZE MUST BE DEFAULT P.D.F. *** (routine "
                   "read_configure)";
        case 10: return "***ERROR,I not equal to 0,1 or 2 in SET_TWO_FLAGS**";
        case 15: return "*** ERROR -- I not equal to 0 or 1 in SET_FLAG ***";
        case 20: return " *** ERROR *** DELTA value is equal to zero ";
        case 25: return "*** ERROR  -- SURFACE TYPE IS OUT OF BOUNDS ***";
        case 30: return "*** ERROR  VALUE OF J OUT OF BOUNDS IN ROUTINE STEP";
        case 35: return "*** ERROR  VALUE OF J OUT OF BOUNDS IN ROUTINE RESET";
        case 40: return " *** ERROR ***  soil gravometric moiture not yet incorporated for frozen soil.";
        case 50: return "*** ERROR ** ONLY SOIL SURFACE ALLOWED FOR BACKSCATTER";
        case 110: return "*** ERROR ** PDF flag for primary branches is out of range.";
        case 111: return "*** ERROR ** PDF flag for leaves is out of range.";
        case 115: return "*** ERROR ** PDF flag for trunk size is out of range.";
        case 120: return "*** ERROR ** DIELECTRIC INPUT FLAG IS OUT OF RANGEin READ_EPS_TABLE";
        case 125: return "*** ERROR ** HISTOGRAM INPUT FLAG IS OUT OF RANGEin READ_HISTOGRAM";
        default: return {};
    }
}

void write_error(int code, const std::filesystem::path& output_dir) {
    const std::string_view message = error_message(code);
    if (message.empty()) return;
    const std::filesystem::path file = output_dir / "error_messages.output";
    OutputFileStream out(file, WriteMode::truncate);
    if (!out) stop_with_diagnostic("cannot write " + file.string() + ": " + write_failure_text(out.error()));
    out << message << '\n';
}

}  // namespace tarven
