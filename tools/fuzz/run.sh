#!/bin/sh
# Builds the fuzz targets (clang, ASan + UBSan, libFuzzer) in build-fuzz and runs each one for a
# bounded time: tools/fuzz/run.sh [seconds per target, default 120] [targets, default all].
set -e
cd "$(dirname "$0")/../.."
SECONDS_EACH=${1:-120}
TARGETS=${2:-"board uci book"}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTRUNE_SANITIZE=address -DKESTRUNE_FUZZ=ON -DKESTRUNE_TESTS=OFF > /dev/null
for T in $TARGETS; do cmake --build build-fuzz -j2 --target kestrune_fuzz_$T; done

# Seeds: the FENs of nasty_fens.txt as boards and as position commands, and the test books.
mkdir -p build-fuzz/corpus/board build-fuzz/corpus/uci build-fuzz/corpus/book
N=0
while IFS= read -r FEN; do
    N=$((N + 1))
    printf '%s\n\001\002\003\004\005\006\007\010' "$FEN" > build-fuzz/corpus/board/seed$N
    printf 'position fen %s moves e2e4 e7e5\ngo perft 2\ncopyfen\ncopyhash\nisready\n' "$FEN" \
        > build-fuzz/corpus/uci/seed$N
done < tools/fuzz/nasty_fens.txt
# Searches started, stopped, pondered and redirected while they run.
printf 'position startpos moves e2e4\ngo depth 3\nstop\ngo ponder nodes 2000\nponderhit\ngo infinite\nisready\nstop\n' \
    > build-fuzz/corpus/uci/search1
printf 'setoption name Threads value 2\nsetoption name MultiPV value 3\ngo nodes 5000\nucinewgame\ngo wtime 50 btime 50\nsetoption name Hash value 2\ngo movetime 5 searchmoves e2e4 d2d4\n' \
    > build-fuzz/corpus/uci/search2
printf 'position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo ponder\nponderhit\nposition fen 4rkr1/4p1p1/8/8/8/8/8/5K1R w H - 0 1\nsetoption name UCI_Chess960 value true\ngo depth 2\n' \
    > build-fuzz/corpus/uci/search3
for B in book_small book_edge; do cp tests/data/$B.bin build-fuzz/corpus/book/ 2>/dev/null || true; done

for T in $TARGETS; do
    mkdir -p build-fuzz/crash/$T
    ./build-fuzz/fuzz/kestrune_fuzz_$T -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=20 \
        -artifact_prefix=build-fuzz/crash/$T/ -print_final_stats=1 build-fuzz/corpus/$T
done
