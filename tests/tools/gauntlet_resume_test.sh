#!/usr/bin/env bash
# A gauntlet stopped part way and started again finishes the saved match: the same two players,
# the planned number of games, no game counted twice.
# Usage: gauntlet_resume_test.sh ENGINE (exit 77, a skip, without the tournament manager or Glaurung)
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ENGINE="$1"
[[ -x "$ROOT/../shared/tools/fastchess" ]] || { echo "no tournament manager"; exit 77; }
command -v glaurung > /dev/null || [[ -x /usr/games/glaurung ]] || { echo "no glaurung"; exit 77; }

SCRATCH="$(mktemp -d -t gauntlet-resume.XXXXXX)"
trap 'rm -rf "$SCRATCH"' EXIT
MATCH=("$ROOT/tools/gauntlet" --engine "$ENGINE" --opponents glaurung --games 6 --tc 1+0.01
       --out "$SCRATCH" -- -autosaveinterval 1)
games() { local count; count="$(grep -c '^\[Event ' "$SCRATCH/games.pgn" 2> /dev/null)"; echo "${count:-0}"; }

# Stop the match after three games (the save after every game makes this a clean point).
setsid "${MATCH[@]}" > "$SCRATCH/first.out" 2>&1 &
first=$!
for _ in $(seq 600); do
    (( $(games) >= 3 )) && break
    sleep 0.1
done
kill -TERM -- -"$first" 2> /dev/null
wait "$first" 2> /dev/null
(( $(games) >= 3 )) || { echo "the first part played $(games) games"; cat "$SCRATCH/first.out"; exit 1; }

timeout 120 "${MATCH[@]}" > "$SCRATCH/second.out" 2>&1 \
    || { echo "the resumed match failed or hung"; cat "$SCRATCH/second.out"; exit 1; }
fail=0
if (( $(games) != 6 )); then echo "games.pgn holds $(games) games, not 6"; fail=1; fi
players="$(awk -F'"' '/^\[(White|Black) /{ print $2 }' "$SCRATCH/games.pgn" | sort -u | tr '\n' ' ')"
if [[ "$players" != "Glaurung Kestrune " ]]; then echo "players: $players"; fail=1; fi
(( fail == 0 )) || cat "$SCRATCH/second.out"
exit "$fail"
