#!/usr/bin/env bash
# The plant gateway against simulated buses and a mosquitto broker of its own
# on loopback:
#  1. cycle time of 32 stations on one 9600 baud bus polled as fast as the
#     line allows, next to what the line itself allows;
#  2. the gateway's CPU time per 1,000 messages it publishes, same run;
#  3. its resident size over a soak of two fast buses (115200 baud, 32
#     stations each), with the broker stopped for a while in the middle;
#  4. the cycle of the live stations of the 9600 baud bus of 1 when eight
#     of its 32 stations fall silent, next to the cycle with all answering.
#   bench/gateway.sh [build-dir] [cycle-seconds] [soak-polls] [outage-seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-60}
soak_polls=${3:-120000}
outage_s=${4:-60}
warmup_s=10
stations=32
slow_baud=9600 slow_turnaround=5 timeout_ms=300
fast_baud=115200 fast_turnaround=1
soak_limit_s=1500  # the soak gives up after this, whatever it reached
dead_settle_s=30

# shellcheck source=bench/common.sh
source bench/common.sh
stop() {  # ends one process of ours and waits for it
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

mqtt_section() {  # stats interval
    printf '[mqtt]\nport = %s\nclient_id = bench-gateway\nprefix = bench\ndiscovery = false\nstats_interval = %s\n' \
        "$broker_port" "$1"
}
bus_section() {  # name device baud names-prefix
    printf '[%s]\nport = %s\nbaud = %s\ninterval = 0\ntimeout = %s\nstations =' "$1" "$2" "$3" "$timeout_ms"
    for i in $(seq "$stations"); do printf ' %d:%s%d' "$i" "$4" "$i"; done
    echo
}

gateway=
start_gateway() {  # config file
    "$build/trm4820-gateway" --config "$1" 2>>"$work/gateway.log" &
    gateway=$!
    pids+=("$gateway")
}
cpu_ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }  # utime + stime
bus_ticks() {  # the same for the bus threads alone (Qt names them QThread)
    local t sum=0
    for t in /proc/"$1"/task/*; do
        [ "$(cat "$t/comm")" = QThread ] && sum=$((sum + $(sed 's/.*) //' "$t/stat" | awk '{print $12 + $13}')))
    done
    echo "$sum"
}
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
now() { date +%s.%N; }
# What a simulator has been asked, from its own reads and writes on the line:
# every request is 8 bytes, a temperature answer 21 and an identity answer 9,
# so of R requests and W bytes answered, (W - 9 R) / 12 were temperature
# reads. Prints requests and temperature reads since it started (its start-up
# reads and first line of output are a few hundred bytes off, the same at
# every call, so only differences count).
reads() {
    awk '$1 == "rchar:" {r = int($2 / 8)} $1 == "wchar:" {w = $2}
        END {print r, int((w - 9 * r) / 12)}' "/proc/$1/io"
}
hz=$(getconf CLK_TCK)

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
start_broker

# ---- 1 and 2: one bus of 32 stations at 9600 baud, interval 0 ----
start_sim slow --baud "$slow_baud" --turnaround "$slow_turnaround" --also-station "2-$stations"
{ mqtt_section 5; bus_section line "$device" "$slow_baud" s; } >"$work/slow.ini"
mosquitto_sub -h 127.0.0.1 -p "$broker_port" -t 'bench/#' -F '%U %t %p' >"$work/slow.msgs" &
pids+=("$!")
start_gateway "$work/slow.ini"
sleep "$warmup_s"
read -r reqs0 temps0 < <(reads "$sim")
t0=$(now) ticks0=$(cpu_ticks "$gateway") bus0=$(bus_ticks "$gateway")
sleep "$seconds"
read -r reqs1 temps1 < <(reads "$sim")
t1=$(now) ticks1=$(cpu_ticks "$gateway") bus1=$(bus_ticks "$gateway")
stop "$gateway"

awk -v t0="$t0" -v t1="$t1" '$1 >= t0 && $1 <= t1' "$work/slow.msgs" >"$work/slow.window"
published=$(wc -l <"$work/slow.window")
# The states' count and their first and last arrival, a check on the count
# the simulator gives.
read -r states first last < <(awk '$2 ~ /\/state$/ {n++; if (n == 1) f = $1; l = $1}
    END {printf "%d %.6f %.6f\n", n, f, l}' "$work/slow.window")
field() { grep -o "\"$1\":[0-9]*" | cut -d: -f2; }
stats_first=$(grep ' bench/gateway/stats ' "$work/slow.window" | head -n1)
stats_last=$(grep ' bench/gateway/stats ' "$work/slow.window" | tail -n1)
delta() { echo $(( $(echo "$stats_last" | field "$1") - $(echo "$stats_first" | field "$1") )); }

echo
echo "1. cycle: $stations stations, one bus at $slow_baud baud, interval 0, timeout $timeout_ms ms, simulator turnaround $slow_turnaround ms"
echo "   ${seconds} s after ${warmup_s} s of warm-up: the simulator took $((reqs1 - reqs0)) requests, $((temps1 - temps0)) of them temperature reads;"
echo "   $states states arrived at the subscriber; the gateway's statistics over the window:"
echo "   $(delta requests) requests, $(delta answers) answers, $(delta timeouts) timeouts, $(delta crc_errors) CRC errors"
awk -v n="$stations" -v baud="$slow_baud" -v turn="$slow_turnaround" -v t0="$t0" -v t1="$t1" \
    -v polls=$((temps1 - temps0)) -v reqs=$((reqs1 - reqs0)) -v states="$states" -v first="$first" -v last="$last" '
BEGIN {
    byte = 10000 / baud             # ms a byte: start, 8 data bits, no parity, 1 stop bit (8N1)
    gap = 3.5 * byte                # the silence that ends an RTU frame
    id = n * (reqs - polls) / polls  # identity reads made a round
    temps = n * (8 + 21 + 2 * 3.5) * byte
    ids = id * (8 + 9 + 2 * 3.5) * byte
    turns = (n + id) * turn
    sim = n * (29 * byte + turn) + id * (17 * byte + turn)
    # What a master can do on a real line: the bytes, the module turning
    # round (which includes its own wait for the request to end), and 3.5
    # characters of silence after the answer before the next request.
    floor = sim + (n + id) * gap
    measured = n * (t1 - t0) * 1000 / polls
    printf "   ms a byte = 10 bits / %d baud = %.4f ms; 3.5 characters of silence = %.3f ms\n", baud, byte, gap
    printf "   %-68s %7.1f ms\n", "line limit: " n " x (8 + 21 bytes + 2 x 3.5 silence) x " sprintf("%.4f", byte), temps
    printf "   %-68s %7.1f ms\n", "  + identity reads made (" sprintf("%.2f", id) " a round) x (8 + 9 + 2 x 3.5) x " sprintf("%.4f", byte), temps + ids
    printf "   %-68s %7.1f ms\n", "  + " turn " ms turnaround per answer (" sprintf("%.2f", n + id) " answers)", temps + ids + turns
    printf "   %-68s %7.1f ms\n", "simulator floor: bytes + turnaround, next request taken at once", sim
    printf "   %-68s %7.1f ms\n", "floor: bytes + turnaround + 3.5 characters after each answer", floor
    printf "   %-68s %7.1f ms\n", "  of which the " n " temperature reads alone", n * (29 * byte + turn + gap)
    printf "   %-68s %7.1f ms\n", "measured: mean round of all " n " stations", measured
    printf "   %-68s %7.1f ms\n", "  the same from when the states arrived", n * (last - first) * 1000 / (states - 1)
    printf "   line limit / measured = %.3f (target >= 0.85: %s)\n", temps / measured, (temps / measured >= 0.85) ? "met" : "MISSED"
    printf "   measured / floor = %.3f (target <= 1.05: %s)\n", measured / floor, (measured / floor <= 1.05) ? "met" : "MISSED"
    printf "   over the floor: %.1f ms a round, %.3f ms a request\n", measured - floor, (measured - floor) / (n + id)
}'
cpu_ms=$(( (ticks1 - ticks0) * 1000 / hz ))
echo
bus_ms=$(( (bus1 - bus0) * 1000 / hz ))
echo "2. CPU of the gateway over the same ${seconds} s: ${cpu_ms} ms (user + system), of which the bus's thread"
echo "   ${bus_ms} ms; $published messages published"
awk -v cpu="$cpu_ms" -v bus="$bus_ms" -v m="$published" -v s="$seconds" \
    'BEGIN {printf "   %.1f ms of CPU per 1,000 messages; %.2f %% of one core\n", cpu * 1000 / m, cpu / (s * 10)
            printf "   the bus thread: %.3f %% of one core (target < 0.3: %s)\n", bus / (s * 10), (bus / (s * 10) < 0.3) ? "met" : "MISSED"}'
stop "$sim"

# ---- 3: two fast buses, resident size over the soak ----
# Polls are counted from the simulators' reads and writes, which go on while
# the broker is away.
start_sim busa --baud "$fast_baud" --turnaround "$fast_turnaround" --also-station "2-$stations"
sim_a=$sim device_a=$device
start_sim busb --baud "$fast_baud" --turnaround "$fast_turnaround" --also-station "2-$stations"
sim_b=$sim device_b=$device
read -r _ a0 < <(reads "$sim_a")
read -r _ b0 < <(reads "$sim_b")
polls() {
    local a b
    read -r _ a < <(reads "$sim_a")
    read -r _ b < <(reads "$sim_b")
    echo $((a - a0 + b - b0))
}
{ mqtt_section 10; bus_section busa "$device_a" "$fast_baud" a; bus_section busb "$device_b" "$fast_baud" b; } \
    >"$work/soak.ini"
mosquitto_sub -h 127.0.0.1 -p "$broker_port" -t 'bench/#' -F '%t %p' >"$work/soak.msgs" &
pids+=("$!")
start_gateway "$work/soak.ini"
soak_start=$(date +%s)
ticks0=$(cpu_ticks "$gateway")

echo
echo "3. soak: two buses of $stations stations at $fast_baud baud, simulator turnaround $fast_turnaround ms, interval 0;"
echo "   the broker stopped for ${outage_s} s once half the polls are done"
printf '   %9s %7s %10s  %s\n' polls "time s" "VmRSS KiB" broker
row() { printf '   %9d %7d %10d  %s\n' "$1" $(( $(date +%s) - soak_start )) "$(rss_kib "$gateway")" "$2"; }
row 0 up
next=10000 state=up down_at='' up_at='' back_after='' peak=0
while :; do
    p=$(polls)
    elapsed=$(( $(date +%s) - soak_start ))
    rss=$(rss_kib "$gateway")
    [ "$rss" -gt "$peak" ] && peak=$rss
    if [ "$p" -ge "$next" ]; then
        row "$p" "$state"
        next=$((next + 10000))
    fi
    if [ "$state" = up ] && [ -z "$down_at" ] && [ "$p" -ge $((soak_polls / 2)) ]; then
        stop "$broker"
        down_at=$(date +%s)
        state=down
        row "$p" "down (just stopped)"
    elif [ "$state" = down ] && [ $(( $(date +%s) - down_at )) -ge "$outage_s" ]; then
        row "$p" "down (${outage_s} s, before the restart)"
        start_broker
        state=up
        up_at=$(date +%s)
    fi
    if [ -n "$up_at" ] && [ -z "$back_after" ] && grep -q 'connected again' "$work/gateway.log"; then
        back_after=$(( $(date +%s) - up_at ))
        row "$p" "up (gateway connected again ${back_after} s after the restart)"
    fi
    [ "$p" -ge "$soak_polls" ] && [ "$state" = up ] && break
    if [ "$elapsed" -ge "$soak_limit_s" ]; then
        echo "   stopped after $elapsed s with $p polls"
        break
    fi
    sleep 0.2
done
row "$p" "end"
ticks1=$(cpu_ticks "$gateway")
soak_s=$(( $(date +%s) - soak_start ))
stop "$gateway"
reconnected=$(grep -c 'connected again' "$work/gateway.log" || true)
stats_last=$(grep '^bench/gateway/stats ' "$work/soak.msgs" | tail -n1 || true)
echo "   peak VmRSS seen (sampled every 0.2 s): $peak KiB; $soak_s s in all; reconnections logged: $reconnected"
echo "   last statistics: ${stats_last#* }"
awk -v cpu=$(( (ticks1 - ticks0) * 1000 / hz )) -v p="$p" -v s="$soak_s" \
    'BEGIN {printf "   gateway CPU over the soak: %d ms, %.1f ms per 1,000 polls; %.1f %% of one core\n", cpu, cpu * 1000 / p, cpu / (s * 10)}'

# ---- 4: eight of the 32 stations of the 9600 baud bus fall silent ----
# A live station's cycle is the window over the states it published in it.
start_sim dead --baud "$slow_baud" --turnaround "$slow_turnaround" --also-station "2-$stations"
exec {dead_in}>"$work/dead.in"
{ mqtt_section 5; bus_section line "$device" "$slow_baud" d; } >"$work/dead.ini"
mosquitto_sub -h 127.0.0.1 -p "$broker_port" -t 'bench/#' -F '%U %t %p' >"$work/dead.msgs" &
pids+=("$!")
start_gateway "$work/dead.ini"
sleep "$warmup_s"
live_cycle() {  # from to: the mean cycle in ms of stations d1..d24 over that window
    awk -v t0="$1" -v t1="$2" '$1 >= t0 && $1 <= t1 && $2 ~ /^bench\/d([1-9]|1[0-9]|2[0-4])\/state$/ {n++}
        END {printf "%.0f", n ? 24 * (t1 - t0) * 1000 / n : 0}' "$work/dead.msgs"
}
window_s=$(( seconds / 2 > 10 ? seconds / 2 : 10 ))
a0=$(now)
sleep "$window_s"
a1=$(now)
for s in $(seq 25 32); do echo "silent $s on" >&"$dead_in"; done
# Three misses each take them offline; the first probes come quickly (1 s,
# then 2, 4...), so the window begins once the pause has grown.
for _ in $(seq 300); do
    [ "$(grep -c '^[0-9.]* bench/d\(2[5-9]\|3[0-2]\)/availability offline$' "$work/dead.msgs")" -ge 8 ] && break
    sleep 0.1
done
offline_at=$(now)
sleep "$dead_settle_s"
d0=$(now) dticks0=$(bus_ticks "$gateway")
sleep "$seconds"
d1=$(now) dticks1=$(bus_ticks "$gateway")
for s in $(seq 25 32); do echo "silent $s off" >&"$dead_in"; done
awk -v t0="$d0" -v t1="$d1" '$1 >= t0 && $1 <= t1' "$work/dead.msgs" >"$work/dead.window"
stats_first=$(grep ' bench/gateway/stats ' "$work/dead.window" | head -n1 || true)
stats_last=$(grep ' bench/gateway/stats ' "$work/dead.window" | tail -n1 || true)
echo
echo "4. dead stations: the same bus as 1, timeout $timeout_ms ms"
echo "   mean cycle of a live station (d1-d24), all 32 answering (${window_s} s):    $(live_cycle "$a0" "$a1") ms"
echo "   the same with d25-d32 silent, over ${seconds} s from ${dead_settle_s} s after they went offline: $(live_cycle "$d0" "$d1") ms"
echo "   the same over the first ${dead_settle_s} s offline, while the probes' pauses grow:  $(live_cycle "$offline_at" "$d0") ms"
echo "   in that window: $(delta timeouts) timeouts (the silent stations' probes) of $(delta requests) requests;"
echo "   bus thread CPU $(( (dticks1 - dticks0) * 1000 / hz )) ms"
stop "$gateway"
