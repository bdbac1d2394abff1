#pragma once
// The threads the orientation and size averages run on, each with its own cylinder-series
// workspace, and the ordered evaluation that keeps their results independent of the number of
// threads: items are evaluated in any order, but their console text, their stops and their
// contributions to the sums are taken in index order, exactly as one thread would.
#include <algorithm>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/worker_pool.hpp"
#include "scattering/cylinder_series.hpp"

namespace tarven {

class ScatteringWorkers {
public:
    // `run_workspaces`: the workspaces of the whole run, when several sets of workers compute
    // combinations side by side; their caches share the memory one set of that size would take.
    explicit ScatteringWorkers(int threads, int run_workspaces = 0)
        : pool_(threads), run_workspaces_(std::max(run_workspaces, pool_.size())) {
        workspaces_.resize(static_cast<std::size_t>(pool_.size()));
        for (int w = 0; w < pool_.size(); ++w) texts_.push_back(std::make_unique<std::ostringstream>());
    }

    int size() const { return pool_.size(); }
    // The worker's workspace, made at its first use (by that worker alone), so that a deck
    // without cylinders, or a worker that never takes an item, holds none.
    CylinderSeriesWorkspace& workspace(int worker) {
        auto& w = workspaces_[static_cast<std::size_t>(worker)];
        if (!w) w = std::make_unique<CylinderSeriesWorkspace>(cache_slots());
        return *w;
    }
    // The worker's console text buffer, emptied by the caller before each item.
    std::ostringstream& text(int worker) { return *texts_[static_cast<std::size_t>(worker)]; }
    WorkerPool& pool() { return pool_; }

    // Cylinder-series evaluations of all workers so far, and how many of them were summed from
    // cached coefficients.
    long long series_evaluations() const {
        long long n = 0;
        for (const auto& w : workspaces_) n += w ? w->evaluations : 0;
        return n;
    }
    long long series_reuses() const {
        long long n = 0;
        for (const auto& w : workspaces_) n += w ? w->reuses : 0;
        return n;
    }

private:
    // Coefficient-cache slots per workspace: fewer when there are many workers, so that the
    // memory of all caches stays bounded (the slots change no result, only how often one is
    // reused).
    int cache_slots() const { return std::clamp(2048 / run_workspaces_, 8, series_cache_slots); }

    WorkerPool pool_;
    int run_workspaces_;
    std::vector<std::unique_ptr<CylinderSeriesWorkspace>> workspaces_;
    std::vector<std::unique_ptr<std::ostringstream>> texts_;
};

// Evaluates item(i, workspace, console) for i in [0, count) on the workers, then for each i in
// order calls before(i), writes the item's console text (with the series lines it counted) and
// hands its result to take(i, result). An item that stopped the run (or failed) stops it at its
// place in the order, after the text of the items before it, as in a serial loop.
template <class Result, class Item, class Before, class Take>
void evaluate_in_order(ScatteringWorkers& workers, int count, const Item& item, const Before& before,
                       const Take& take, Console& console) {
    std::vector<Result> results(static_cast<std::size_t>(count));
    std::vector<std::string> texts(static_cast<std::size_t>(count));
    std::vector<SeriesTally> series_lines(static_cast<std::size_t>(count));
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(count));
    workers.pool().run(count, [&](int i, int worker) {
        const auto n = static_cast<std::size_t>(i);
        // Nothing may leave a worker: a failure, out of memory even in keeping the item's text,
        // is the item's, and stops the run at its place.
        try {
            std::ostringstream& text = workers.text(worker);
            text.str("");
            Console item_console(text);
            try {
                results[n] = item(i, workers.workspace(worker), item_console);
            } catch (...) {
                failures[n] = std::current_exception();
            }
            series_lines[n] = item_console.series_lines();
            texts[n] = text.str();
        } catch (...) {
            if (!failures[n]) failures[n] = std::current_exception();
        }
    });
    for (std::size_t n = 0; n < results.size(); ++n) {
        before(static_cast<int>(n));
        console.lines(texts[n], series_lines[n]);
        if (failures[n]) std::rethrow_exception(failures[n]);
        take(static_cast<int>(n), results[n]);
    }
}

}  // namespace tarven
