#pragma once

// What the paste benchmarks share: rounds of a paste through the inserter
// beside a bare Ctrl+V of a text of the same length already on the
// clipboard, each timed until the field shows its text, and the figure
// they make (the medians, and the spread of the rounds' ratios).

#include "support/BenchFigure.h"

#include <QLatin1Char>
#include <QString>
#include <benchmark/benchmark.h>
#include <chrono>
#include <exception>
#include <functional>
#include <vector>

namespace vell::bench {

struct PasteRoads {
    // Puts the reference text on the clipboard; false, with `clipboardError`, when it cannot.
    std::function<bool(const QString&)> takeClipboard;
    const char* clipboardError;
    // Sends the bare Ctrl+V; false when it could not be sent.
    std::function<bool()> barePaste;
    // Pastes through the inserter, waiting for it; throws when it fails.
    std::function<void(const QString&)> insert;
    // Whether the field comes to show a text at its end.
    std::function<bool(const QString&)> shows;
    // Why a round is given up: the bare paste, or the inserter's, did not land.
    const char* bareNotPasted;
    const char* oursNotPasted;
    // What the reference is called in the figure.
    const char* referenceName;
};

inline void measurePastes(benchmark::State& state, int rounds, const PasteRoads& roads)
{
    using Clock = std::chrono::steady_clock;
    const auto millisecondsSince = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> ours, reference, ratios;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            // The same text each time, told apart by its round.
            const QString referenceText
                = QStringLiteral(" reference words, round %1.").arg(round, 3, 10, QLatin1Char('0'));
            const QString oursText = QStringLiteral(" dictated  words, round %1.").arg(round, 3, 10, QLatin1Char('0'));
            if (!roads.takeClipboard(referenceText)) {
                state.SkipWithError(roads.clipboardError);
                return;
            }
            auto start = Clock::now();
            const bool referencePasted = roads.barePaste() && roads.shows(referenceText);
            const double bareMs = millisecondsSince(start);

            start = Clock::now();
            bool inserted = true;
            try {
                roads.insert(oursText);
            } catch (const std::exception&) {
                inserted = false;
            }
            const bool oursPasted = inserted && roads.shows(oursText);
            const double oursMs = millisecondsSince(start);
            if (!referencePasted || !oursPasted) {
                state.SkipWithError(referencePasted ? roads.oursNotPasted : roads.bareNotPasted);
                return;
            }
            reference.push_back(bareMs);
            ours.push_back(oursMs);
            ratios.push_back(oursMs / bareMs);
        }
    }
    reportFigure(state, median(ours), median(reference), "ms", roads.referenceName, Better::lower, spreadOf(ratios));
}

} // namespace vell::bench
