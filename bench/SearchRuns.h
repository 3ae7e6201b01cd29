#pragma once

#include "Failure.h"
#include "LoadMap.h"
#include "SearchOptions.h"

#include <benchmark/benchmark.h>

#include <QtGlobal>

namespace trasa::bench {

// A map loaded once for a benchmark, and its start cell.
struct LoadedMap {
    MapData map;
    Cell start;
};

// Runs the search over the map once per iteration, with the options; a search that ends at a limit is
// measured up to it. Returns the expansions of all iterations.
template <typename Search>
qint64 TimeSearches(benchmark::State& state, Search& search, const LoadedMap& loaded,
                    const SearchOptions& options)
{
    qint64 expansions = 0;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(search.RunSearch(loaded.map, loaded.start, options));
        } catch (const Failure&) {
            // A search that ends at a limit is measured up to it.
        }
        expansions += search.expansions();
    }
    return expansions;
}

} // namespace trasa::bench
