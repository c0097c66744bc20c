#!/usr/bin/env bash
# Instructions per page: pages_bench under callgrind, collecting only inside
# DoSearchPage / DoDetailPage, divided by the number of pages built. Unlike
# the wall-clock figures on a shared machine, the count is deterministic
# enough to compare two builds. Prints one line per page and, with -v, the
# ten functions with the most instructions of their own for each.
# Usage: bench/pages_callgrind.sh [-v] [build/bin] [output folder]
# With QX_BENCH_SUMMARY=FILE set, one tab-separated row per page is appended
# to FILE for scripts/bench's table, with its target: the search page at most
# 1.0 M instructions, each detail page half of its count before the work
# that set the targets (820,425 with a link, 186,949 without, at e9c2290).
set -euo pipefail
cd "$(dirname "$0")/.."
verbose=0
if [[ ${1:-} == -v ]]; then verbose=1; shift; fi
bin=${1:-build/bin}
out=${2:-$(mktemp -d)}
command -v valgrind >/dev/null || { echo "valgrind is missing (scripts/deps installs it)" >&2; exit 1; }
[ -x "$bin/pages_bench" ] || { echo "no pages_bench in $bin; build it first" >&2; exit 1; }
mkdir -p "$out"

# measure NAME FILTER FUNCTION TITLE TARGET
measure() {
  local name=$1 filter=$2 fn=$3 title=$4 target=$5
  local file="$out/$name.callgrind"
  # QX_CALLGRIND_KEEP=1 reads the profiles a run left in the folder again.
  [[ -n ${QX_CALLGRIND_KEEP:-} && -s $file ]] ||
  valgrind --tool=callgrind --callgrind-out-file="$file" --toggle-collect="$fn(*" \
    "$bin/pages_bench" --benchmark_filter="$filter" >"$out/$name.log" 2>&1
  # Collection runs only inside the page function, so the program's total
  # is the pages' total; the call count is on the caller line of the tree.
  local total calls
  total=$(callgrind_annotate "$file" 2>/dev/null | awk '/PROGRAM TOTALS/ && !n++ { gsub(",", "", $1); print $1 }')
  calls=$(callgrind_annotate --tree=caller --inclusive=yes "$file" 2>/dev/null |
          awk -v fn=":$fn(" '
            /^ *$/ { sum = 0; next }
            / < / && index($0, "::BM_") && match($0, /\(([0-9,]+)x\)/) {
              s = substr($0, RSTART + 1, RLENGTH - 3); gsub(",", "", s); sum += s; next
            }
            / \* / && !found && index($0, fn) && sum > 0 { print sum; found = 1 }
            ')
  [[ -n $total && -n $calls && $calls -gt 0 ]] || { echo "$name: no count (see $out/$name.log)" >&2; exit 1; }
  local per=$((total / calls))
  printf '%-40s %12s instructions per page (%s pages)\n' "$title" "$per" "$calls"
  if [[ -n ${QX_BENCH_SUMMARY:-} ]]; then
    local verdict=met
    ((per <= target)) || verdict=MISSED
    printf '%s, instructions\t%s\t-\t-\t<= %s: %s\n' "$title" "$per" "$target" "$verdict" >>"$QX_BENCH_SUMMARY"
  fi
  if ((verbose)); then
    callgrind_annotate "$file" 2>/dev/null |
      awk -v calls="$calls" '
        /file:function/ { table = 1; getline; next }
        table && NF && n < 10 {
          ir = $1; gsub(",", "", ir)
          sub(/^[^)]*\) +/, "")
          if (/^\?\?\?/ && match($0, /\[[^]]*\]$/)) {  # no symbol: name the library
            lib = substr($0, RSTART + 1, RLENGTH - 2); sub(/.*\//, "", lib); sub(/ \[.*\]$/, " (" lib ")")
          }
          sub(/ \[.*\]$/, ""); sub(/^.*\.\.\//, "")
          printf "  %9d  %s\n", ir / calls, substr($0, 1, 110); n++
        }'
  fi
}

measure search 'BM_SearchPage/' DoSearchPage "search page (50 titles)" 1000000
measure detail_link 'BM_DetailPage/1/' DoDetailPage "detail page with link" 410212
measure detail_plain 'BM_DetailPage/0/' DoDetailPage "detail page without link" 93474
