#!/bin/bash
# CPU time of the five peer workloads (../shared/bench-peers): Quillmoor beside Lua 5.4, and beside
# LuaJIT with its JIT off (its plain interpreter, `luajit -joff`), brandy and yabasic when they are
# installed, interleaved in one run on one machine.
#   bench/peers_side_by_side.sh BUILD_DIR [ROUNDS] [STARTS]
# (BENCH_PEERS names the workloads' folder when it is not ../shared/bench-peers beside the checkout.
# BENCH_BEFORE names a second build, or a copy of its quillmoor with its lang/ folder, that runs
# as the peer qm-before in the same rounds: a change measured before and after in one run.
# BENCH_SKIP names peers to leave out, e.g. BENCH_SKIP="brandy yabasic" for a quick run.)
# Every round runs each workload once on each peer, so all peers see the same machine load. Each
# run's result is checked (a wrong result stops the script), then the script prints per workload
# the median CPU seconds (user + system, to the microsecond) of ROUNDS runs (5 by default), each
# peer's ratio to Lua, and Quillmoor's ratio to each other peer.
#
# The Quillmoor programs run unchanged through `quillmoor -x` headless, which writes what they print
# to standard output: the result, then the milliseconds of the timed part.
#
# After the table, the start-up of an empty program: `quillmoor -x` of a one-line REM program,
# headless, beside `lua5.4 -e ''` and an empty C program (bench/empty_program.c, when built), each
# run STARTS times (21 by default), interleaved; the median wall and CPU milliseconds of each, its
# CPU above the empty C program's (what starting any program costs on the machine), and
# Quillmoor's CPU above it over Lua's.
set -euo pipefail
build=${1:?usage: peers_side_by_side.sh BUILD_DIR [ROUNDS]}
rounds=${2:-5}
starts=${3:-21}
peers=$(cd "${BENCH_PEERS:-$(dirname "$0")/../../shared/bench-peers}" && pwd)
quillmoor=$(cd "$build" && pwd)/quillmoor
empty_c=$(cd "$build" && pwd)/bench/bench_empty_program  # the floor of the start-up table, when built
before=${BENCH_BEFORE:+$(cd "$BENCH_BEFORE" && pwd)/quillmoor}  # the build from before a change, if named
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"  # quillmoor -x writes its QMCompile.log here

workloads=(intloop floatmath fib arrays strings)
# What each peer prints (single-precision floats make Quillmoor's floatmath differ).
declare -A printed=([intloop]=250493 [floatmath]=469496.634419 [fib]=7856720 [arrays]=577435
                    [strings]=211441)
declare -A qmPrinted=([intloop]=250493 [floatmath]=469512 [fib]=7856720 [arrays]=577435 [strings]=211441)

# The peers present, with the command that runs a workload (its name is appended).
names=(lua5.4 quillmoor)
declare -A runner=([lua5.4]="lua5.4 $peers/lua/%s.lua"
                   [quillmoor]="env QUILLMOOR_HEADLESS=1 $quillmoor -x $peers/qm/%s.qma")
if [[ -n $before ]]; then
  names+=(qm-before)
  runner[qm-before]="env QUILLMOOR_HEADLESS=1 $before -x $peers/qm/%s.qma"
fi
if command -v luajit > /dev/null; then
  names+=(luajit-joff)
  runner[luajit-joff]="luajit -joff $peers/lua/%s.lua"
fi
if command -v brandy > /dev/null; then
  names+=(brandy)
  runner[brandy]="env SDL_VIDEODRIVER=dummy brandy -quit $peers/bbc/%s.bbc"
fi
if command -v yabasic > /dev/null; then
  names+=(yabasic)
  runner[yabasic]="yabasic $peers/yab/%s.yab"
fi
# Peers named in BENCH_SKIP (e.g. "brandy yabasic") sit this run out; Lua and Quillmoor always run.
for skipped in ${BENCH_SKIP:-}; do
  [[ $skipped == lua5.4 || $skipped == quillmoor ]] && continue
  for i in "${!names[@]}"; do [[ ${names[$i]} == "$skipped" ]] && unset 'names[i]'; done
done
names=("${names[@]}")

# Runs a command, checks that its output holds the expected result, and prints its CPU seconds, taken
# from the child's own resource usage (to the microsecond; os.times() counts in 10 ms ticks).
cpu_seconds() {  # expected-word command...
  python3 - "$@" <<'PY'
import os, re, subprocess, sys
expected, command = sys.argv[1], sys.argv[2:]
child = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
output = child.stdout.read().decode(errors="replace")
_, status, usage = os.wait4(child.pid, 0)
if os.waitstatus_to_exitcode(status) != 0 or not re.search(r"(^|\s)" + re.escape(expected) + r"(\s|$)", output):
    sys.exit(f"{' '.join(command)}: no '{expected}' in its output:\n{output}")
print(f"{usage.ru_utime + usage.ru_stime:.6f}")
PY
}

declare -A times
for ((r = 0; r < rounds; ++r)); do
  for name in "${workloads[@]}"; do
    for peer in "${names[@]}"; do
      expected=${printed[$name]}
      [[ $peer == quillmoor || $peer == qm-before ]] && expected=${qmPrinted[$name]}
      # shellcheck disable=SC2086,SC2059  # the runner is a command line with a %s for the name
      times[$peer.$name]+="$(cpu_seconds "$expected" $(printf "${runner[$peer]}" "$name")) "
    done
  done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-10s' workload
for peer in "${names[@]}"; do printf ' %10s' "$peer"; done
# A ratio column is as wide as its heading.
width() { local w=${#1}; echo $((w < 10 ? 10 : w)); }
for peer in "${names[@]:1}"; do printf ' %*s' "$(width "$peer/lua")" "$peer/lua"; done
for peer in "${names[@]:2}"; do printf ' %*s' "$(width "qm/$peer")" "qm/$peer"; done
printf '\n'
for name in "${workloads[@]}"; do
  printf '%-10s' "$name"
  declare -A med=()
  for peer in "${names[@]}"; do
    med[$peer]=$(echo "${times[$peer.$name]}" | median)
    printf ' %10.3f' "${med[$peer]}"
  done
  for peer in "${names[@]:1}"; do
    printf ' %*.2f' "$(width "$peer/lua")" "$(echo "${med[$peer]} / ${med[lua5.4]}" | bc -l)"
  done
  for peer in "${names[@]:2}"; do
    printf ' %*.2f' "$(width "qm/$peer")" "$(echo "${med[quillmoor]} / ${med[$peer]}" | bc -l)"
  done
  printf '\n'
done
echo "(median CPU seconds of $rounds runs, user + system)"

# Start-up of an empty program beside Lua's, interleaved run by run.
printf 'REM empty\r\n' > empty.qma
python3 - "$starts" <<PY
import os, statistics, subprocess, sys, time
starts = int(sys.argv[1])
commands = {"quillmoor": ["$quillmoor", "-x", "empty.qma"], "lua5.4": ["lua5.4", "-e", ""]}
if "$before":
    commands["qm-before"] = ["$before", "-x", "empty.qma"]
if os.access("$empty_c", os.X_OK):
    commands["empty C"] = ["$empty_c"]
environment = dict(os.environ, QUILLMOOR_HEADLESS="1")
wall = {name: [] for name in commands}
cpu = {name: [] for name in commands}
for _ in range(starts):
    for name, command in commands.items():
        start = time.perf_counter()
        child = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)  # the child's own CPU time, to the microsecond
        end = time.perf_counter()
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            sys.exit(f"{' '.join(command)}: status {child.returncode}")
        wall[name].append((end - start) * 1000)
        cpu[name].append((usage.ru_utime + usage.ru_stime) * 1000)
print()
floor = statistics.median(cpu["empty C"]) if "empty C" in commands else None
print(f"{'start-up':<10} {'wall ms':>10} {'CPU ms':>10}" + (f" {'above C':>10}" if floor is not None else ""))
for name in commands:
    line = f"{name:<10} {statistics.median(wall[name]):10.1f} {statistics.median(cpu[name]):10.1f}"
    if floor is not None:
        line += f" {statistics.median(cpu[name]) - floor:10.1f}"
    print(line)
print(f"(median of {starts} starts of an empty program, interleaved; quillmoor -x headless, lua5.4 -e '',"
      " an empty C program; above C: CPU ms above the empty C program's)")
if floor is not None:
    above = {name: statistics.median(cpu[name]) - floor for name in commands}
    if above["lua5.4"] > 0:
        print(f"quillmoor/lua above C: {above['quillmoor'] / above['lua5.4']:.2f}")
PY
