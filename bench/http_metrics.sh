#!/usr/bin/env bash
# The cost of a /metrics scrape with 64 stations: two simulators of 32
# stations each on their own buses, the gateway polling them every second
# and publishing to a mosquitto broker of its own on loopback. Prints the
# client's time per scrape (median, 95th percentile) and the gateway's CPU
# per scrape: its CPU time over the scrapes less its CPU time over as long a
# stretch without them, which is what polling costs anyway.
#   bench/http_metrics.sh [build-dir] [scrapes]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scrapes=${2:-500}
baud=115200
python=/usr/bin/python3

# shellcheck source=bench/common.sh
source bench/common.sh
start_broker

stations() {  # prefix: 1:prefix1 ... 32:prefix32
    local i
    for i in $(seq 32); do printf '%s:%s%s ' "$i" "$1" "$i"; done
}

printf '[mqtt]\nport = %s\nclient_id = bench-http\nprefix = bench\nstats_interval = 60\n' "$broker_port" >"$work/gw.ini"
printf '[http]\nlisten = 127.0.0.1:0\n' >>"$work/gw.ini"
for bus in a b; do
    start_sim "$bus" --baud "$baud" --also-station 2-32 --temp 1=20.5 --sensor-error 8
    printf '[bus_%s]\nport = %s\nbaud = %s\ninterval = 1\ntimeout = 100\nstations = %s\n' \
        "$bus" "$device" "$baud" "$(stations "$bus")" >>"$work/gw.ini"
done
"$build/trm4820-gateway" --config "$work/gw.ini" 2>"$work/gateway.log" &
gateway=$!
pids+=("$gateway")
http_port=$(listening_port HTTP "$work/gateway.log")

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
"$python" - "$http_port" "$gateway" "$scrapes" <<'PY'
import os
import statistics
import sys
import time
import urllib.request

port, pid, scrapes = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
url = f"http://127.0.0.1:{port}/metrics"
tick = os.sysconf("SC_CLK_TCK")

def cpu_seconds():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick  # utime + stime

def scrape():
    with urllib.request.urlopen(url, timeout=10) as reply:
        return reply.read()

# Every station online first, so that each scrape carries all of them.
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    online = sum(float(line.split()[-1]) for line in scrape().decode().splitlines()
                 if line.startswith("trm4820_stations_online{"))
    if online >= 64:
        break
    time.sleep(0.5)
else:
    sys.exit(f"only {online:.0f} of 64 stations came online")

body = scrape()
times = []
cpu0, wall0 = cpu_seconds(), time.monotonic()
for _ in range(scrapes):
    t = time.perf_counter()
    scrape()
    times.append(time.perf_counter() - t)
busy_cpu, busy_wall = cpu_seconds() - cpu0, time.monotonic() - wall0
cpu1 = cpu_seconds()
time.sleep(busy_wall)
idle_cpu = cpu_seconds() - cpu1

times.sort()
per_scrape_ms = max(0.0, busy_cpu - idle_cpu) / scrapes * 1000
lines = body.count(b"\n")
print(f"/metrics with 64 stations: {len(body)} bytes, {lines} lines")
print(f"client time per scrape: median {statistics.median(times) * 1000:.2f} ms, "
      f"p95 {times[int(len(times) * 0.95)] * 1000:.2f} ms ({scrapes} scrapes, one after another)")
print(f"gateway CPU: {busy_cpu:.2f} s over the scrapes ({busy_wall:.1f} s), {idle_cpu:.2f} s over as long without;"
      f" {per_scrape_ms:.2f} ms per scrape (clock tick {1000 / tick:.0f} ms)")
PY
