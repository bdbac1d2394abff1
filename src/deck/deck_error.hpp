#pragma once
#include <stdexcept>

namespace tarven {

// An edit, a reading or a check of a deck that cannot be done; what() is the whole text.
class DeckError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tarven
