#!/usr/bin/env bash
# The plant gateway reading its file again: the time from SIGHUP to the
# first state of a station the new file adds (on a bus of its own, a
# simulated module behind a serial server), over several reloads, while a
# bus of four stations the file keeps goes on polling. Every other reload
# takes the station out again, so each measured one adds it afresh.
#   bench/gateway_reload.sh [build-dir] [reloads]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
reloads=${2:-15}

# shellcheck source=bench/common.sh
source bench/common.sh
start_broker

# The kept bus: four stations on a pseudo-terminal.
"$build/trm4820-sim" --quiet --also-station 2-4 >"$work/kept.out" 2>&1 &
pids+=($!)
# The added one: a module behind a serial server on loopback.
"$build/trm4820-sim" --quiet --tcp 127.0.0.1:0 --addr 9 >"$work/added.out" 2>&1 &
pids+=($!)
for f in kept added; do
    for _ in $(seq 50); do [ -s "$work/$f.out" ] && break; sleep 0.1; done
done
kept_port=$(head -n1 "$work/kept.out" | awk '{print $1}')
added_port=$(head -n1 "$work/added.out")
[ -n "$kept_port" ] && [ -n "$added_port" ] || { echo "a simulator did not start" >&2; exit 1; }

config() {  # with the added bus or not
    printf '[mqtt]\nport = %s\nclient_id = bench-reload\nprefix = bench\n' "$broker_port"
    printf '[kept]\nport = %s\ninterval = 0.2\ntimeout = 100\nstations = 1:k1 2:k2 3:k3 4:k4\n' "$kept_port"
    if [ "$1" = with ]; then
        printf '[added]\nport = %s\ninterval = 0.2\ntimeout = 200\nstations = 9:added\n' "$added_port"
    fi
}
config without >"$work/gateway.conf"
"$build/trm4820-gateway" --config "$work/gateway.conf" 2>"$work/gateway.log" &
gateway=$!
pids+=("$gateway")
timeout 10 mosquitto_sub -p "$broker_port" -t bench/k4/availability -C 1 >/dev/null

reloads_done() { grep -c 'configuration read again' "$work/gateway.log" || true; }

times=()
for i in $(seq "$reloads"); do
    config with >"$work/gateway.conf"
    # Only a state published from now on: the one the reload brings.
    mosquitto_sub -p "$broker_port" -t bench/added/state -C 1 -R -W 10 -F '%U' >"$work/first.txt" &
    sub=$!
    sleep 0.5
    t0=$(date +%s.%N)
    kill -HUP "$gateway"
    wait "$sub" || { echo "no state from the added station after reload $i" >&2; tail "$work/gateway.log" >&2; exit 1; }
    t1=$(head -n1 "$work/first.txt")
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
    before=$(reloads_done)
    config without >"$work/gateway.conf"
    kill -HUP "$gateway"
    for _ in $(seq 100); do [ "$(reloads_done)" -gt "$before" ] && break; sleep 0.05; done
    sleep 0.3
done

sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(printf '%s\n' "$sorted" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "SIGHUP to the added station's first state, $reloads reloads (ms):"
echo "  median $median, min $(printf '%s\n' "$sorted" | head -n1), max $(printf '%s\n' "$sorted" | tail -n1)"
echo "  all: ${times[*]}"
echo "reloads that kept the bus as it was: $(grep -c "1 kept, 0 restarted" "$work/gateway.log" || true) of $(reloads_done); offline lines in the log: $(grep -c offline "$work/gateway.log" || true)"
