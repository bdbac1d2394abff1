#pragma once
// Fixed-size arrays indexed from 1, stored column by column, so that code reads
// like the physics notation: l_flags(123), i_count(j, 2), c_eps_vect(i, column).
#include <array>
#include <cassert>
#include <cstddef>

namespace tarven {

template <class T, std::size_t N>
class FArray {
public:
    constexpr T& operator()(std::size_t i) {
        assert(i >= 1 && i <= N);
        return data_[i - 1];
    }
    constexpr const T& operator()(std::size_t i) const {
        assert(i >= 1 && i <= N);
        return data_[i - 1];
    }
    static constexpr std::size_t size() { return N; }
    constexpr void fill(const T& value) { data_.fill(value); }
    constexpr bool operator==(const FArray&) const = default;

private:
    std::array<T, N> data_{};
};

template <class T, std::size_t Rows, std::size_t Cols>
class FArray2 {
public:
    constexpr T& operator()(std::size_t i, std::size_t j) {
        assert(i >= 1 && i <= Rows && j >= 1 && j <= Cols);
        return data_[(j - 1) * Rows + (i - 1)];
    }
    constexpr const T& operator()(std::size_t i, std::size_t j) const {
        assert(i >= 1 && i <= Rows && j >= 1 && j <= Cols);
        return data_[(j - 1) * Rows + (i - 1)];
    }
    static constexpr std::size_t rows() { return Rows; }
    static constexpr std::size_t cols() { return Cols; }
    constexpr void fill(const T& value) { data_.fill(value); }
    constexpr bool operator==(const FArray2&) const = default;

private:
    std::array<T, Rows * Cols> data_{};
};

}  // namespace tarven
