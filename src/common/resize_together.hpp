#pragma once
// Growing work vectors that are indexed together.
#include <cstddef>

namespace tarven {

// Resizes every vector to `size`. When one cannot be (out of memory), all are emptied before the
// exception goes on, so that they never hold different lengths: a caller that checks the length
// of one of them never writes past the end of another.
template <class... Vectors>
void resize_together(std::size_t size, Vectors&... vectors) {
    try {
        (vectors.resize(size), ...);
    } catch (...) {
        (vectors.clear(), ...);
        throw;
    }
}

}  // namespace tarven
