#!/usr/bin/env bash
# A gauntlet stopped part way and started again finishes the saved match: the same players, the
# planned number of games, no game counted twice; against one opponent and against two (fastchess
# resumes only a match of two engines, so the larger one plays again from its first game).
# Usage: gauntlet_resume_test.sh ENGINE (exit 77, a skip, without the tournament manager fastchess
# on PATH, or without Glaurung or Toga II: Debian packages glaurung, toga2)
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
ENGINE="$1"
FASTCHESS="$("$ROOT/tools/find_fastchess" 2>/dev/null)" \
    || { echo "skipped: fastchess is not on PATH (no Debian package: build it from github.com/Disservin/fastchess)"; exit 77; }
for opponent in glaurung toga2; do
    command -v "$opponent" > /dev/null || [[ -x "/usr/games/$opponent" ]] \
        || { echo "skipped: $opponent is not installed (apt-get install $opponent)"; exit 77; }
done

SCRATCH="$(mktemp -d -t gauntlet-resume.XXXXXX)"
trap 'rm -rf "$SCRATCH"' EXIT
fail=0

# opponents, games planned, games played before the stop, players expected
while read -r opponents planned stop_after expected; do
    out="$SCRATCH/$opponents"
    match=("$ROOT/tools/gauntlet" --engine "$ENGINE" --opponents "$opponents" --games "$planned"
           --tc 1+0.01 --out "$out" --fastchess "$FASTCHESS"
           --openings "$ROOT/tests/data/openings.epd" -- -autosaveinterval 1)
    games() { local count; count="$(grep -c '^\[Event ' "$out/games.pgn" 2> /dev/null)"; echo "${count:-0}"; }

    # Stop the match part way (the save after every game makes this a clean point).
    mkdir -p "$out"
    setsid "${match[@]}" > "$out.first" 2>&1 &
    first=$!
    for _ in $(seq 600); do
        (( $(games) >= stop_after )) && break
        sleep 0.1
    done
    kill -TERM -- -"$first" 2> /dev/null
    wait "$first" 2> /dev/null
    if (( $(games) < stop_after )); then
        echo "$opponents: the first part played $(games) games"; cat "$out.first"; fail=1; continue
    fi

    if ! timeout 120 "${match[@]}" > "$out.second" 2>&1; then
        echo "$opponents: the resumed match failed or hung"; cat "$out.second"; fail=1; continue
    fi
    case_fail=0
    if (( $(games) != planned )); then
        echo "$opponents: games.pgn holds $(games) games, not $planned"; case_fail=1
    fi
    players="$(awk -F'"' '/^\[(White|Black) /{ print $2 }' "$out/games.pgn" | sort -u | tr '\n' ' ')"
    if [[ "$players" != "$expected " ]]; then echo "$opponents: players: $players"; case_fail=1; fi
    (( case_fail == 0 )) || { cat "$out.second"; fail=1; }
done <<'CASES'
glaurung 6 3 Glaurung Kestrune
glaurung,toga2 4 2 Glaurung Kestrune Toga2
CASES
exit "$fail"
