// The console text that the items of an orientation average print on the workers reaches the
// console once per item, in the order of the walk, whatever the number of threads; so do the
// averages, to the bit, and the counts of the series lines among that text.
#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "layers/constituent_average.hpp"
#include "support/matrices.hpp"

namespace tarven {
namespace {

struct Walked {
    std::string console;             // everything the walk printed
    std::vector<std::string> calls;  // the amplitude evaluations, in the order they were made
    long long cut_off = 0;           // the evaluations that printed a series line
    SeriesTally series_lines;        // as the console counted them
    ConstituentAverages averages;
};

// An amplitude that depends on the orientation and the geometry, and prints one line naming
// both at every evaluation; above theta = 1 also a series line.
Walked walk(int threads) {
    OrientationGrid grid;
    grid.sub[0] = {{2, 0.2f, 0.3f, 0.1f}, {3, 0.1f, 0.5f, 0.2f}};
    grid.sub[2] = {{3, 1.0f, 1.2f, 0.1f}, {4, 0.1f, 0.4f, 0.1f}};
    const auto geometries = crown_geometries(0.6f, UpwardIncidence::azimuth_zero);
    Walked w;
    std::mutex calls_mutex;
    const ParticleAmplitude amplitude = [&](const ScatteringGeometry& g, float theta, float phi,
                                            CylinderSeriesWorkspace&, Console& console) {
        const std::string line = " item " + list_directed(theta) + " " + list_directed(phi) + " " +
                                 list_directed(g.theta_i) + " " + list_directed(g.theta_s) + " " +
                                 list_directed(g.phi_s);
        console.line(line);
        const bool cut_off = theta > 1.0f;
        if (cut_off) console.series_line(Series::cylinder, " cut off");
        {
            const std::lock_guard<std::mutex> lock(calls_mutex);
            w.calls.push_back(line);
            w.cut_off += cut_off;
        }
        const float t = theta + 0.3f * phi + g.theta_s;
        return testing::amplitude_matrix({1.0f + t, 0.5f * phi}, {0.2f * theta, -0.3f}, {-0.1f, 0.4f * t},
                                         {0.7f, t * t});
    };
    std::ostringstream text;
    Console console(text);
    ScatteringWorkers workers(threads);
    const AverageRules rules{{" a ", " b ", " c "}, true, true};
    w.averages = orientation_average(
        grid, [](float theta) { return 1.0f + theta; }, geometries, 30.0f, rules, amplitude, workers,
        console);
    w.console = text.str();
    w.series_lines = console.series_lines();
    return w;
}

std::vector<std::string> item_lines(const std::string& console) {
    std::vector<std::string> lines;
    std::istringstream in(console);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(" item ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST(OrderedConsole, EachItemsTextAppearsOnceInWalkOrderOnAnyNumberOfThreads) {
    // One thread evaluates inline, in the order of the walk: 6 evaluations of 6 + 12 orientations.
    const Walked serial = walk(1);
    ASSERT_EQ(serial.calls.size(), 6u * (6u + 12u));
    EXPECT_EQ(item_lines(serial.console), serial.calls);
    // The label of a theta row comes before the text of the row's first orientation.
    EXPECT_EQ(serial.console.rfind(" a 0.2 1.2\n" + serial.calls[0] + "\n", 0), 0u) << serial.console;
    EXPECT_GT(serial.cut_off, 0);
    EXPECT_EQ(serial.series_lines[Series::cylinder], serial.cut_off);
    EXPECT_EQ(serial.series_lines[Series::physical_optics], 0);
    for (const int threads : {3, 7}) {
        SCOPED_TRACE(threads);
        const Walked w = walk(threads);
        EXPECT_EQ(w.calls.size(), serial.calls.size());
        EXPECT_EQ(w.console, serial.console);
        EXPECT_EQ(w.series_lines.lines, serial.series_lines.lines);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(w.averages.phase(k), serial.averages.phase(k)) << k;
        for (int d = 1; d <= 2; ++d) EXPECT_EQ(w.averages.m_mat(d), serial.averages.m_mat(d)) << d;
    }
}

}  // namespace
}  // namespace tarven
