/*
 * Micro-benchmarks, run through Google Benchmark, of three engine hot paths: storing into and
 * probing the hash table with reproducible random keys, and one complete move-picker pass over a
 * fixed position. main builds the engine tables before any benchmark runs.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "chess/board.h"
#include "search/hashtable.h"
#include "search/history.h"
#include "search/init.h"
#include "search/plydata.h"

namespace {

std::vector<uint64_t> RandomKeys(size_t ACount) {
    // The fixed seed gives every run the same keys, so timings compare across runs.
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
        // Masking with 0xFFFF cycles through all 65536 keys; i = 65537 reads keys[1].
        const uint64_t key = keys[i++ & 0xFFFF];
        table.Store(key, 3, int32_t(key & 1023), uint16_t(key >> 48), int32_t(key >> 58), hfLower);
    }
}
BENCHMARK(HashTableStore);

void HashTableProbe(benchmark::State& AState) {
    THashTable table(256);
    const std::vector<uint64_t> keys = RandomKeys(1 << 16);
    // Only even-indexed keys are stored, so timed probes alternate between stored and never-stored
    // keys.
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

// One full pass of the main-search picker over a middle-game position (Kiwipete), with a hash
// move and killers set: generation, exchange tests, scoring and selection of every move.
void PickerPass(benchmark::State& AState) {
    TChessBoard board;
    board.SetFEN("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    auto history = std::make_unique<TChessHistory>();
    TChessPlyData node(1, &board, history.get(), true);
    node.HashMove = board.GetMove("e2a6");
    node.Killer1 = board.GetMove("a2a3");
    node.Killer2 = board.GetMove("g2g3");
    for (auto _ : AState) {
        // Resetting the stage restarts generation from the hash move, so each iteration times a
        // complete pass.
        node.GenerateMoveState = gmsHashMove;
        int count = 0;
        while (node.GetNextMove() != 0) ++count;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(PickerPass);

} // namespace

int main(int argc, char** argv) {
    // Tables are filled before any benchmark starts, so their set-up is never timed.
    InitEngineTables();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
