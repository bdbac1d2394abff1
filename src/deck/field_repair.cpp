#include "deck/field_repair.hpp"

#include "common/stop.hpp"
#include "deck/scratch_deck.hpp"
#include "input/readers.hpp"

namespace tarven {

bool read_reporting_fields(const std::filesystem::path& deck, Records& records, std::ostream& diagnostics,
                           std::unique_ptr<DeckDirectory>& read) {
    constexpr int most = 100;
    int reported = 0;
    std::unique_ptr<ScratchDeck> scratch;
    for (;;) {
        try {
            records = Records{};
            read = std::make_unique<DeckDirectory>(scratch ? scratch->dir() : deck);
            read_input(*read, records);
            if (reported == 0) return true;
            diagnostics << "tarven: fix the fields above to check the rest of the deck\n";
            return false;
        } catch (const Stop& stop) {
            if (stop.field.line == 0 || reported == most) {
                if (reported == 0) throw;
                diagnostics << "tarven: fix the fields above to check the rest of the deck\n";
                return false;
            }
            diagnostics << stop.diagnostic << '\n';
            ++reported;
            if (!scratch) scratch = std::make_unique<ScratchDeck>(deck);
            scratch->repair(stop.field);
        }
    }
}

}  // namespace tarven
