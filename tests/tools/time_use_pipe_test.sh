#!/usr/bin/env bash
# tools/time_use piped into a reader that stops early ("| head -1") ends quietly, without a
# Python traceback, and its first line still counts the engine's games and moves.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tool="$here/../../tools/time_use"
command -v python3 > /dev/null || { echo "python3 missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One long game of 3000 plies at 5+0.05, so that the list of overruns is far larger than a pipe.
{
  printf '[Event "t"]\n[White "Kestrune"]\n[Black "Other"]\n[TimeControl "5+0.05"]\n\n'
  for ((move = 1; move <= 1500; move++)); do
    printf '%d. Nf3 {+0.10/9 0.100s, tl=4.950s} Nf6 {-0.10/9 0.100s, tl=4.950s}\n' "$move"
  done
  printf '1/2-1/2\n'
} > "$work/games.pgn"

first=$(python3 "$tool" "$work/games.pgn" --top 3000 2> "$work/stderr" | head -1)
status=0
if [[ "$first" != "games with Kestrune: 1, its timed moves: 1500" ]]; then
  echo "unexpected first line: $first"; status=1
fi
if [[ -s "$work/stderr" ]]; then
  echo "stderr not empty:"; cat "$work/stderr"; status=1
fi
exit $status
