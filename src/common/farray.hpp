/*
 * Turns one-based indices into a place in one flat std::array whose dimensions are fixed at
 * compile time. Element access goes through offset, which checks the indices by assert; fill,
 * comparison, add_scaled and scaled run over the flat storage, where the order of the indices does
 * not matter. An array holds its elements by value, so a copy is independent.
 */
#pragma once
// Fixed-size arrays indexed from 1, stored column by column (the first index runs
// fastest), so that code reads like the physics notation: l_flags(123), i_count(j, 2),
// crown_phase(i, j, k, 1).
#include <array>
#include <cassert>
#include <cstddef>

namespace tarven {

template <class T, std::size_t... Dims>
class FixedArray {
    static_assert(sizeof...(Dims) >= 1);

public:
    template <class... I>
    constexpr T& operator()(I... index) {
        return data_[offset(static_cast<std::size_t>(index)...)];
    }
    template <class... I>
    constexpr const T& operator()(I... index) const {
        return data_[offset(static_cast<std::size_t>(index)...)];
    }
    // The number of elements over all dimensions, not the length of the first one: 16 for a 4x4
    // array.
    static constexpr std::size_t size() { return (Dims * ...); }
    constexpr void fill(const T& value) { data_.fill(value); }
    constexpr bool operator==(const FixedArray&) const = default;
    // Counts from 0 in storage order, unlike the call operator: data()[0] is element (1, 1) of a
    // matrix.
    constexpr T* data() { return data_.data(); }
    constexpr const T* data() const { return data_.data(); }

private:
    // Each index, less one, is multiplied by the product of the dimensions before it: in a 4x4
    // array (2, 3) gives 1 * 1 + 2 * 4 = 9.
    template <class... I>
    static constexpr std::size_t offset(I... index) {
        static_assert(sizeof...(I) == sizeof...(Dims), "one index per dimension");
        constexpr std::size_t dims[] = {Dims...};
        const std::size_t at[] = {index...};
        std::size_t flat = 0;
        std::size_t stride = 1;
        for (std::size_t n = 0; n < sizeof...(Dims); ++n) {
            // A negative index has already become a huge std::size_t, so the upper bound catches
            // it.
            assert(at[n] >= 1 && at[n] <= dims[n]);
            flat += (at[n] - 1) * stride;
            stride *= dims[n];
        }
        return flat;
    }

    // The braces value-initialise the elements, so a new array of numbers starts at zero.
    std::array<T, (Dims * ...)> data_{};
};

template <class T, std::size_t N>
using FArray = FixedArray<T, N>;
template <class T, std::size_t Rows, std::size_t Cols>
using FArray2 = FixedArray<T, Rows, Cols>;
template <class T, std::size_t D1, std::size_t D2, std::size_t D3>
using FArray3 = FixedArray<T, D1, D2, D3>;
template <class T, std::size_t D1, std::size_t D2, std::size_t D3, std::size_t D4>
using FArray4 = FixedArray<T, D1, D2, D3, D4>;

}  // namespace tarven

namespace tarven {

// sum += factor * a, element by element.
template <class T, std::size_t... Dims, class F>
constexpr void add_scaled(FixedArray<T, Dims...>& sum, const FixedArray<T, Dims...>& a, F factor) {
    // Each element is read before its own place is written, so sum and a may be the same array.
    for (std::size_t n = 0; n < FixedArray<T, Dims...>::size(); ++n) sum.data()[n] += a.data()[n] * factor;
}

// factor * a, element by element.
template <class T, std::size_t... Dims, class F>
constexpr FixedArray<T, Dims...> scaled(const FixedArray<T, Dims...>& a, F factor) {
    FixedArray<T, Dims...> b;
    for (std::size_t n = 0; n < FixedArray<T, Dims...>::size(); ++n) b.data()[n] = a.data()[n] * factor;
    return b;
}

}  // namespace tarven
