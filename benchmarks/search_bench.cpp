#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "chess/tables.h"
#include "search/hashtable.h"
#include "search/lmr.h"

namespace {

std::vector<uint64_t> RandomKeys(size_t ACount) {
    std::mt19937_64 random(42);
    std::vector<uint64_t> keys(ACount);
    for (uint64_t& key : keys) key = random();
    return keys;
}

// A table much larger than the caches, as in a real search.
void HashTableStore(benchmark::State& AState) {
    THashTable table(256);
    const std::vector<uint64_t> keys = RandomKeys(1 << 16);
    size_t i = 0;
    for (auto _ : AState) {
        const uint64_t key = keys[i++ & 0xFFFF];
        table.Store(key, 3, int32_t(key & 1023), uint16_t(key >> 48), int32_t(key >> 58), hfLower);
    }
}
BENCHMARK(HashTableStore);

void HashTableProbe(benchmark::State& AState) {
    THashTable table(256);
    const std::vector<uint64_t> keys = RandomKeys(1 << 16);
    for (size_t i = 0; i < keys.size(); i += 2) table.Store(keys[i], 0, 1, 7, 5, hfExact);
    size_t i = 0;
    for (auto _ : AState) {
        int32_t score;
        uint16_t move;
        uint8_t depth, flags;
        benchmark::DoNotOptimize(table.Probe(keys[i++ & 0xFFFF], 3, score, move, depth, flags));
        benchmark::DoNotOptimize(score);
    }
}
BENCHMARK(HashTableProbe);

} // namespace

int main(int argc, char** argv) {
    InitChessTables();
    InitLateMoveReductions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
