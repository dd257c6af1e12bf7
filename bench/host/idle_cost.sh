#!/usr/bin/env bash
# The idle cost of Norva 2 in LumoHost with its editor open, beside a trivial JACK client in the
# same run: one dummy JACK server (48 kHz, 256 frames), the yardstick trivial_jack_client, and one
# installed program per release tree given, each in a home of its own with its audio on the
# server, nothing playing. After a settling time, each window reads the processes' CPU time
# (utime + stime of /proc/<pid>/stat) and prints % of a core, the ratio to the yardstick and the
# context switches a second of all the process's threads (wake-ups and preemptions).
#
#   xvfb-run -a -s "-screen 0 1920x1200x24" bash bench/host/idle_cost.sh [options] [tree...]
#
#   tree                 a release tree to install from (default build/release); several trees
#                        run side by side in the same windows (before and after a change)
#   --client PATH        the yardstick (default build/release/bench/host/trivial_jack_client)
#   --seconds N          length of a window (default 20)
#   --windows N          windows (default 3)
#   --settle N           seconds after the programs' ports appear (default 15)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
client="$root/build/release/bench/host/trivial_jack_client"
seconds=20
windows=3
settle=15
trees=()
while [ $# -gt 0 ]; do
  case "$1" in
    --client) client="$2"; shift ;;
    --seconds) seconds="$2"; shift ;;
    --windows) windows="$2"; shift ;;
    --settle) settle="$2"; shift ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
    *) trees+=("$(cd "$1" && pwd)") ;;
  esac
  shift
done
[ ${#trees[@]} -gt 0 ] || trees=("$root/build/release")
[ -x "$client" ] || { echo "idle_cost.sh: no yardstick at $client (build trivial_jack_client)" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "idle_cost.sh: no display (run it under xvfb-run)" >&2; exit 1; }

work="$(mktemp -d)"
server="norva_idle_$$"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.txt" 2>&1 &
pids+=($!)
export JACK_DEFAULT_SERVER="$server"
for _ in $(seq 100); do jack_lsp -s "$server" >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp -s "$server" >/dev/null 2>&1 || { cat "$work/jackd.txt" >&2; exit 1; }

"$client" trivial >"$work/trivial.txt" 2>&1 &
pids+=($!)
names=(trivial_jack_client)
measured=($!)

index=0
for tree in "${trees[@]}"; do
  home="$work/home$index"
  mkdir -p "$home/.config/Tarn"
  HOME="$home" NORVA_INSTALL_FROM="$tree" bash "$root/scripts/install.sh" >"$work/install$index.txt" 2>&1
  printf '[Settings]\nDonateShown=1.43\n' >"$home/.config/Tarn/LumoHost.ini"
  printf '[Settings]\nFX_GUID={4B545257-6A67-6841-6C6F-736B20370000}\nWaveOut=JACK: %s\nSampleRate=48000\nWaveOutBufSize=256\n' \
    "$server" >"$home/.config/Tarn/Norva2.ini"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    "$home/.local/lib/norva2/Norva2" >"$work/program$index.txt" 2>&1 &
  pids+=($!)
  measured+=($!)
  names+=("$tree")
  index=$((index + 1))
done

for _ in $(seq 600); do
  [ "$(jack_lsp -s "$server" 2>/dev/null | grep -c ':out_1$')" -gt "${#trees[@]}" ] && break
  sleep 0.1
done
sleep "$settle"

ticks="$(getconf CLK_TCK)"
cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
switches_of() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/ctxt_switches:/ { s += $2 } END { print s + 0 }'; }
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for window in $(seq "$windows"); do
  declare -a start=() switched=()
  for i in "${!measured[@]}"; do
    start[$i]="$(cpu_of "${measured[$i]}")"
    switched[$i]="$(switches_of "${measured[$i]}")"
  done
  began="$(date +%s.%N)"
  sleep "$seconds"
  elapsed="$(echo "$(date +%s.%N) - $began" | bc -l)"
  base=""
  for i in "${!measured[@]}"; do
    used="$(( $(cpu_of "${measured[$i]}") - start[$i] ))"
    percent="$(echo "100 * $used / $ticks / $elapsed" | bc -l)"
    [ -n "$base" ] || base="$percent"
    ratio="$(echo "if ($base > 0) $percent / $base else 0" | bc -l)"
    rate="$(echo "($(switches_of "${measured[$i]}") - ${switched[$i]}) / $elapsed" | bc -l)"
    printf 'window %d  %6.2f %% of a core  %5.2f x  %7.0f switches/s  %s\n' "$window" "$percent" "$ratio" "$rate" \
      "${names[$i]}"
  done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
