#include <array>

#include "common/stop.hpp"
#include "dielectric/models.hpp"

namespace tarven {

namespace {

constexpr int grid_size = 9;
constexpr std::array<float, grid_size> grid_frequency = {1.4f,  4.0f,  6.0f,  8.0f, 10.0f,
                                                         12.0f, 14.0f, 16.0f, 18.0f};

// One coefficient of the soil polynomial at the grid frequencies: real parts for eps',
// imaginary parts for eps''.
struct SoilCoefficient {
    std::array<float, grid_size> real;
    std::array<float, grid_size> imag;
};

// a: constant term, b: linear in mv, c: quadratic in mv; index 0, 1, 2: constant, per
// percent sand, per percent clay.
constexpr SoilCoefficient a0{{2.862f, 2.927f, 1.993f, 1.997f, 2.502f, 2.200f, 2.301f, 2.237f, 1.912f},
                             {0.356f, 0.004f, -0.123f, -0.201f, -0.070f, -0.142f, -0.096f, -0.027f, -0.071f}};
constexpr SoilCoefficient a1{{-0.012f, -0.012f, 0.002f, 0.002f, -0.003f, -0.001f, 0.001f, 0.002f, 0.007f},
                             {-0.003f, 0.001f, 0.002f, 0.003f, 0.000f, 0.001f, 0.001f, -0.001f, 0.000f}};
constexpr SoilCoefficient a2{{0.001f, -0.001f, 0.015f, 0.018f, -0.003f, 0.012f, 0.009f, 0.009f, 0.021f},
                             {-0.008f, 0.002f, 0.003f, 0.003f, 0.001f, 0.003f, 0.002f, 0.003f, 0.003f}};
constexpr SoilCoefficient b0{{3.803f, 5.505f, 38.086f, 25.579f, 10.101f, 26.473f, 17.918f, 15.505f, 29.123f},
                             {5.507f, 0.951f, 7.502f, 11.266f, 6.620f, 11.868f, 8.583f, 6.179f, 6.938f}};
constexpr SoilCoefficient b1{{0.462f, 0.371f, -0.176f, -0.170f, 0.221f, 0.013f, 0.084f, 0.076f, -0.190f},
                             {0.044f, 0.005f, -0.058f, -0.085f, 0.015f, -0.059f, -0.005f, 0.074f, 0.029f}};
constexpr SoilCoefficient b2{
    {-0.341f, 0.062f, -0.633f, -0.412f, -0.004f, -0.523f, -0.282f, -0.217f, -0.545f},
    {-0.002f, -0.010f, -0.116f, -0.155f, -0.081f, -0.225f, -0.153f, -0.086f, -0.128f}};
constexpr SoilCoefficient c0{
    {119.006f, 114.826f, 10.720f, 39.793f, 77.482f, 34.333f, 50.149f, 48.260f, 6.960f},
    {17.753f, 16.759f, 2.942f, 0.194f, 21.578f, 7.817f, 28.707f, 34.126f, 29.945f}};
constexpr SoilCoefficient c1{{-0.500f, -0.389f, 1.256f, 0.723f, -0.061f, 0.284f, 0.012f, 0.168f, 0.822f},
                             {-0.313f, 0.192f, 0.452f, 0.584f, 0.293f, 0.570f, 0.297f, 0.143f, 0.275f}};
constexpr SoilCoefficient c2{{0.633f, -0.547f, 1.522f, 0.941f, -0.135f, 1.062f, 0.387f, 0.289f, 1.195f},
                             {0.206f, 0.290f, 0.543f, 0.581f, 0.332f, 0.801f, 0.357f, 0.206f, 0.377f}};

cfloat at_grid(const SoilCoefficient& x, int k) {
    return {x.real[static_cast<std::size_t>(k)], x.imag[static_cast<std::size_t>(k)]};
}

// The coefficient at frequency f: the end values outside the grid, otherwise linear
// interpolation in the interval (F(k), F(k+1)] that holds f.
cfloat interpolate(const SoilCoefficient& x, float f) {
    if (f <= grid_frequency.front()) return at_grid(x, 0);
    if (f > grid_frequency.back()) return at_grid(x, grid_size - 1);
    int k = 0;
    while (!(f <= grid_frequency[static_cast<std::size_t>(k + 1)])) ++k;
    const float fk = grid_frequency[static_cast<std::size_t>(k)];
    const float fk1 = grid_frequency[static_cast<std::size_t>(k + 1)];
    const cfloat xk = at_grid(x, k), xk1 = at_grid(x, k + 1);
    return xk + (f - fk) * (xk - xk1) / (fk - fk1);
}

}  // namespace

// eps = (a0 + a1 S + a2 C) + (b0 + b1 S + b2 C) mv + (c0 + c1 S + c2 C) mv^2, S and C in percent,
// with the coefficients fitted at each grid frequency (Microwave dielectric behavior of wet soil:
// empirical models and experimental observations, IEEE Trans. Geosci. Remote Sens. GE-23(1),
// 25-34, 1985, doi:10.1109/TGRS.1985.289497).
cfloat eps_soil(float mv, float sand, float clay, float frequency, float temperature) {
    if (!(temperature > 0.0f)) stop_with_error(40);
    const float f = frequency;
    const cfloat constant = interpolate(a0, f) + interpolate(a1, f) * sand + interpolate(a2, f) * clay;
    const cfloat linear = interpolate(b0, f) + interpolate(b1, f) * sand + interpolate(b2, f) * clay;
    const cfloat quadratic = interpolate(c0, f) + interpolate(c1, f) * sand + interpolate(c2, f) * clay;
    return constant + linear * mv + quadratic * (mv * mv);
}

}  // namespace tarven
