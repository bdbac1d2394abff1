#include "run/block_scheduler.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/joined.hpp"
#include "common/stop.hpp"
#include "dielectric/dielectric.hpp"
#include "input/swept_values.hpp"
#include "output/write_data.hpp"
#include "run/combination.hpp"
#include "run/progress.hpp"
#include "run/run_account.hpp"
#include "run/run_stops.hpp"
#include "safety/interrupts.hpp"

namespace tarven {

namespace {

// A combination computed by a worker, with its record lines, kept until its turn to be written.
struct ComputedCombination {
    int number = 0;
    bool new_family = false;
    FormedCombination formed;
    // As its stages left them, where the writer reads more than the configuration: where it
    // begins a family, and where it stopped (null elsewhere).
    std::unique_ptr<Records> records;
    std::string console_text;
    SeriesTally series_lines;
    UnconvergedSeries series;
    std::exception_ptr failure;  // its stop, which ends its block
};

// Contiguous combinations that one worker computes in sweep order, from the records of the first
// as start_loop leaves them. The records of the combination before are another worker's, so the
// worker first brings its records to where that combination left them: it computes the stages the
// first combination reuses, at its inputs, which for those stages are the inputs of the
// combination before too, with their console text and series discarded.
// Then it computes the first combination as one thread would have. No output byte depends on
// where a block starts, as none depends on where a shard or a resumed run starts.
struct CombinationBlock {
    int first = 0;
    int count = 0;
    bool run_start = false;          // the first combination of the run, whose records are as one thread's
    std::unique_ptr<Records> start;  // then the records of the last combination computed
    CycleSwitches cycle;
    FamilyCursor family;  // at the first combination
    bool first_begins_family = false;
    std::string first_console;                  // start_loop's console text of the first combination
    std::vector<ComputedCombination> computed;  // fewer than count after a stop or an interruption
};

// The records of the combination before the first of a block, as far as the first reuses them.
void rebuild_reused_records(const CycleSwitches& cycle, int combination, Records& records,
                            ScatteringWorkers& workers, StageMemo& memo) {
    const FArray<bool, 175> switches = records.sweep.l_flags;
    recompute_reused_stages(records.config, switches, records.sweep);
    DiscardingConsole quiet;
    UnconvergedSeries uncounted;
    compute_combination(cycle, combination, records, workers, quiet.console, uncounted, memo);
    records.sweep.l_flags = switches;
}

// The workers that compute blocks side by side, each with a scattering worker of its own.
struct BlockWorkers {
    explicit BlockWorkers(int threads) : pool(threads) {
        for (int w = 0; w < pool.size(); ++w)
            scattering.push_back(std::make_unique<ScatteringWorkers>(1, pool.size()));
    }
    WorkerPool pool;
    std::vector<std::unique_ptr<ScatteringWorkers>> scattering;
};

// The combinations after `combination` (the one the records hold, when `started`) as blocks of at
// most `size`, at most `count` blocks. The main records only step through the sweep.
std::vector<CombinationBlock> next_blocks(const CombinationRange& range, int& combination, bool& started,
                                          Records& records, CycleSwitches& cycle, FamilyCursor& family,
                                          int count, int size) {
    std::vector<CombinationBlock> blocks;
    DiscardingConsole quiet;  // the worker's start_loop writes these lines again
    while (static_cast<int>(blocks.size()) < count) {
        CombinationBlock block;
        block.run_start = started;
        if (!started) {
            if (!another_in_range(cycle, range, combination)) break;
            ++combination;
            std::ostringstream text;
            Console console(text);
            next_combination(cycle, records, console);
            block.first_console = text.str();
        }
        started = false;
        block.first = combination;
        block.computed.reserve(static_cast<std::size_t>(size));
        block.start = std::make_unique<Records>(records);
        block.cycle = cycle;
        block.first_begins_family = family.advance(cycle.new_family, records);
        block.family = family;
        block.count = 1;
        for (; block.count < size && another_in_range(cycle, range, combination); ++block.count) {
            ++combination;
            next_combination(cycle, records, quiet.console);
            family.advance(cycle.new_family, records);
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Computes the combinations of a block on one worker. It ends early at a stop, when a signal asks
// the run to end, or when an earlier combination stopped (`first_stop`).
void compute_block(CombinationBlock& block, const FormingChoice& forming, ScatteringWorkers& workers,
                   StageMemo& memo, const InterruptWatch& interrupts, std::atomic<int>& first_stop) {
    Records& records = *block.start;
    CycleSwitches cycle = block.cycle;
    FamilyCursor family = block.family;
    for (int k = 0; k < block.count; ++k) {
        const int number = block.first + k;
        if (interrupts.pending() != 0 || number > first_stop.load()) return;
        ComputedCombination c;
        c.number = number;
        std::ostringstream text;
        Console console(text);
        bool begins_family = k == 0 && block.first_begins_family;
        try {
            if (k == 0) {
                if (!block.run_start) rebuild_reused_records(cycle, number, records, workers, memo);
                console.lines(block.first_console);
            } else {
                next_combination(cycle, records, console);
                begins_family = family.advance(cycle.new_family, records);
            }
            compute_combination(cycle, number, records, workers, console, c.series, memo);
            c.formed = form_combination(family, records, number, forming);
        } catch (...) {
            c.failure = std::current_exception();
        }
        c.new_family = cycle.new_family;
        c.console_text = text.str();
        c.series_lines = console.series_lines();
        const bool stopped = c.failure != nullptr;
        try {
            if (begins_family || stopped) c.records = std::make_unique<Records>(records);
        } catch (...) {
            if (!stopped) c.failure = std::current_exception();
        }
        const bool ends_block = c.failure != nullptr;
        block.computed.push_back(std::move(c));  // reserved: no allocation
        if (!ends_block) continue;
        for (int seen = first_stop.load();
             number < seen && !first_stop.compare_exchange_weak(seen, number);) {}
        return;
    }
}

// Writes the computed combinations of `blocks` in sweep order. Returns the signal that asked the
// run to end before the next one (0: none); a combination's stop is raised in its turn.
int write_blocks(std::vector<CombinationBlock>& blocks, const InterruptWatch& interrupts,
                 CombinationSink& sink, int& written) {
    for (CombinationBlock& block : blocks) {
        for (int k = 0; k < block.count; ++k) {
            if (const int signal = interrupts.pending()) return signal;
            if (k >= static_cast<int>(block.computed.size())) {
                throw std::logic_error("combination " + std::to_string(block.first + k) +
                                       " was not computed");
            }
            ComputedCombination& c = block.computed[static_cast<std::size_t>(k)];
            sink.console.lines(c.console_text, c.series_lines);
            sink.report.series.append(c.series);
            if (c.failure) {
                try {
                    std::rethrow_exception(c.failure);
                } catch (Stop& stop) {
                    name_the_combination(stop, c.number, c.records ? *c.records : *block.start);
                    throw;
                }
            }
            sink.write(c.new_family, c.records ? *c.records : *block.start, &c.formed, c.number);
            written = c.number;
            c = ComputedCombination{};
        }
    }
    return 0;
}

}  // namespace

int next_block_size(double round_seconds, int threads, int combinations, int largest) {
    if (combinations == 0 || round_seconds <= 0.0) return largest;
    const double per_combination = round_seconds * threads / combinations;
    return static_cast<int>(std::clamp(block_seconds / per_combination, 1.0, static_cast<double>(largest)));
}

void run_in_order(const CombinationRange& range, int combination, Records& records, CycleSwitches& cycle,
                  ScatteringWorkers& workers, StageMemo& memo, const InterruptWatch& interrupts,
                  CombinationSink& sink, RunLedger& ledger) {
    while (another_in_range(cycle, range, combination)) {
        if (const int signal = interrupts.pending())
            stop_interrupted(signal, combination, sink.options, ledger, sink.writer);
        ++combination;
        next_combination(cycle, records, sink.console);
        try {
            compute_combination(cycle, combination, records, workers, sink.console, sink.report.series, memo);
        } catch (Stop& stop) {
            name_the_combination(stop, combination, records);
            throw;
        }
        sink.write(cycle.new_family, records, combination);
    }
}

void run_in_blocks(const CombinationRange& range, int combination, Records& records, CycleSwitches& cycle,
                   int threads, StageMemo& memo, const InterruptWatch& interrupts, CombinationSink& sink,
                   RunLedger& ledger) {
    BlockWorkers workers(threads);
    const int workers_started = workers.pool.size();  // fewer than asked when the system refuses threads
    note_threads_started(workers_started, ledger);
    const int fewest_blocks = blocks_per_thread * workers_started;
    const int most_blocks = std::max(fewest_blocks, round_blocks);
    const int largest = std::max(1, round_combinations / fewest_blocks);
    int size = 1;
    std::atomic<int> first_stop{std::numeric_limits<int>::max()};
    int written = combination;
    bool started = false;
    FamilyCursor family = sink.writer.family_cursor();
    const FormingChoice forming = sink.writer.forming();
    std::vector<CombinationBlock> computed;
    for (;;) {
        std::vector<CombinationBlock> next =
            next_blocks(range, combination, started, records, cycle, family,
                        std::clamp(round_combinations / size, fewest_blocks, most_blocks), size);
        if (next.empty() && computed.empty()) return;
        std::exception_ptr write_failure;
        int signal = 0;
        const auto start = std::chrono::steady_clock::now();
        // Item 0 writes the round computed before; the others compute the next round.
        workers.pool.run(1 + static_cast<int>(next.size()), [&](int i, int worker) {
            if (i > 0) {
                compute_block(next[static_cast<std::size_t>(i - 1)], forming,
                              *workers.scattering[static_cast<std::size_t>(worker)], memo, interrupts,
                              first_stop);
                return;
            }
            try {
                signal = write_blocks(computed, interrupts, sink, written);
            } catch (...) {
                write_failure = std::current_exception();
            }
        });
        if (write_failure) std::rethrow_exception(write_failure);
        if (signal != 0) stop_interrupted(signal, written, sink.options, ledger, sink.writer);
        int combinations = 0;
        for (const CombinationBlock& block : next) combinations += block.count;
        size =
            next_block_size(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                            workers_started, combinations, largest);
        computed = std::move(next);
    }
}

}  // namespace tarven
