#!/usr/bin/env bash
# The gateway's Modbus TCP server against simulated modules at 9600 baud and
# a mosquitto broker of its own on loopback:
#  1. one read of the eight temperatures through the gateway, next to the
#     same read by the same master (pymodbus) straight on a second line at
#     the same settings: what the gateway adds;
#  2. reads a second with four clients at once, next to what the line allows.
# The bus polls once an hour, so the clients have the line to themselves.
#   bench/modbus_tcp.sh [build-dir] [reads]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
reads=${2:-300}
baud=9600 turnaround=5
python=/usr/bin/python3  # where Debian's python3-pymodbus is

# shellcheck source=bench/common.sh
source bench/common.sh
start_broker

start_sim gateway --baud "$baud" --turnaround "$turnaround" --temp 1=20.5
gateway_device=$device
start_sim direct --baud "$baud" --turnaround "$turnaround" --temp 1=20.5
direct_device=$device

printf '[mqtt]\nport = %s\nclient_id = bench-modbus-tcp\nprefix = bench\ndiscovery = false\nstats_interval = 1\n' "$broker_port" >"$work/gw.ini"
printf '[modbus_tcp]\nlisten = 127.0.0.1:0\n' >>"$work/gw.ini"
printf '[line]\nport = %s\nbaud = %s\ninterval = 3600\ntimeout = 300\nstations = 1:s1\n' "$gateway_device" "$baud" \
    >>"$work/gw.ini"
"$build/trm4820-gateway" --config "$work/gw.ini" 2>"$work/gateway.log" &
pids+=("$!")
tcp_port=$(listening_port "Modbus TCP" "$work/gateway.log")
sleep 1  # its first poll of the station

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
"$python" - "$direct_device" "$tcp_port" "$reads" "$baud" "$turnaround" <<'PY'
import statistics
import sys
import time

from pymodbus.client import ModbusSerialClient, ModbusTcpClient

device, port, reads, baud, turnaround = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])


def timed(client):
    """ms per good read of the eight temperatures, and the reads that failed."""
    times, failed = [], 0
    for _ in range(reads):
        t = time.perf_counter()
        r = client.read_holding_registers(0x28, 8, slave=1)
        if r.isError() or r.registers[0] != 205:
            failed += 1
        else:
            times.append((time.perf_counter() - t) * 1000)
    client.close()
    return times, failed


direct = timed(ModbusSerialClient(port=device, baudrate=baud, timeout=1, retries=0))
tcp = timed(ModbusTcpClient("127.0.0.1", port=port, timeout=2, retries=0))
byte = 10000 / baud
floor = (8 + 21) * byte + turnaround
print()
print(f"1. one read of 8 registers (03, 8 bytes out, 21 back) at {baud} baud, simulator turnaround {turnaround} ms, {reads} reads each")
print(f"   bytes on the wire + turnaround: {floor:.1f} ms")
print(f"   {'':34} {'mean':>8} {'median':>8} {'p95':>8}")
for name, (t, failed) in (("straight on the line (pymodbus RTU)", direct), ("through the gateway (pymodbus TCP)", tcp)):
    p95 = sorted(t)[int(len(t) * 0.95)]
    print(f"   {name:34} {statistics.mean(t):7.2f}  {statistics.median(t):7.2f}  {p95:7.2f}  ms; {failed} failed")
direct, tcp = direct[0], tcp[0]
print(f"   the gateway adds {statistics.mean(tcp) - statistics.mean(direct):+.2f} ms (mean), "
      f"{statistics.median(tcp) - statistics.median(direct):+.2f} ms (median); target under 1 ms")
PY

echo
echo "2. four clients at once, $reads reads each of the same 8 registers through the gateway"
"$python" tests/gateway/modbus_client.py 127.0.0.1 "$tcp_port" flood 4 "$reads" 1 0x28 8 | sed 's/^/   /'
# The silence after a request lies within the module's turnaround; the one
# after its answer is the line's before the next request.
awk -v baud="$baud" -v turn="$turnaround" 'BEGIN {
    byte = 10000 / baud
    printf "   the line allows %.1f reads/s (8 + 21 bytes and %d ms turnaround), %.1f with 3.5 characters\n",
        1000 / (29 * byte + turn), turn, 1000 / ((29 + 3.5) * byte + turn)
    printf "   of silence after each answer\n" }'
stats=$(mosquitto_sub -h 127.0.0.1 -p "$broker_port" -t bench/gateway/stats -C 1 -W 5) || true
field() { grep -o "\"$1\":[0-9]*" | cut -d: -f2; }
echo "   the bus since the gateway started: $(echo "$stats" | field requests) requests, $(echo "$stats" | field timeouts) timeouts, $(echo "$stats" | field crc_errors) CRC errors"
