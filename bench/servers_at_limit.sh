#!/usr/bin/env bash
# The gateway's two servers at their connection limits (max_clients and
# idle_timeout_s at their defaults), one station on a simulated bus at
# 115200 baud and a mosquitto broker of its own on loopback. Three phases,
# each measured over the same rounds: one Modbus TCP read of the eight
# temperatures on a connection kept open, one GET /healthz on a connection
# kept open, one GET /healthz on a new connection. The gateway's resident
# size is sampled throughout.
#  1. no other load;
#  2. the HTTP server full: max_clients idle connections held, a few clients
#     sending requests whose headers never end, and a flood of further
#     connections held open, each one the gateway closes opened again;
#  3. the Modbus TCP server full: max_clients - 1 idle clients and the
#     measuring client, and a flood of further connections as in 2.
# The load runs in processes of its own, so that the measuring client's
# times do not include waiting for Python's interpreter lock.
#   bench/servers_at_limit.sh [build-dir] [rounds] [flood]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-200}
flood=${3:-2000}
baud=115200 turnaround=1
python=/usr/bin/python3

# The flood holds thousands of sockets at once, more than the usual soft
# limit of descriptors; the gateway inherits the limit too.
ulimit -n "$(ulimit -Hn)"

# shellcheck source=bench/common.sh
source bench/common.sh
start_broker
start_sim line --baud "$baud" --turnaround "$turnaround" --temp 1=20.5

printf '[mqtt]\nport = %s\nclient_id = bench-limits\nprefix = bench\ndiscovery = false\nstats_interval = 60\n' \
    "$broker_port" >"$work/gw.ini"
printf '[http]\nlisten = 127.0.0.1:0\n[modbus_tcp]\nlisten = 127.0.0.1:0\n' >>"$work/gw.ini"
# Polled once an hour: the measuring client has the line to itself.
printf '[line]\nport = %s\nbaud = %s\ninterval = 3600\ntimeout = 100\nstations = 1:s1\n' "$device" "$baud" \
    >>"$work/gw.ini"
"$build/trm4820-gateway" --config "$work/gw.ini" 2>"$work/gateway.log" &
gateway=$!
pids+=("$gateway")
http_port=$(listening_port HTTP "$work/gateway.log")
tcp_port=$(listening_port "Modbus TCP" "$work/gateway.log")
idle_of() { grep -o "$1: listening on .*idle ones closed after [0-9]* s" "$work/gateway.log" | grep -o '[0-9]* s$'; }
http_idle=$(idle_of HTTP)
tcp_idle=$(idle_of "Modbus TCP")
sleep 1  # its first poll of the station

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
"$python" - "$http_port" "$tcp_port" "$gateway" "$rounds" "$flood" "$baud" "$turnaround" "$http_idle" "$tcp_idle" \
    "$(ulimit -n)" <<'PY'
import errno
import multiprocessing
import re
import select
import socket
import statistics
import struct
import sys
import time

http_port, tcp_port, pid, rounds, flood_n = (int(a) for a in sys.argv[1:6])
baud, turnaround, http_idle, tcp_idle, nofile = sys.argv[6:11]
host = "127.0.0.1"
oversized_clients, oversized_headers, oversized_kib = 4, 200, 64
mp = multiprocessing.get_context("fork")


def rss_kib():
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def nodelay(s):
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


class Http:
    """One HTTP/1.1 connection, kept open across requests."""

    def __init__(self, timeout):
        self.s = nodelay(socket.create_connection((host, http_port), timeout=timeout))
        self.buf = b""

    def more(self):
        got = self.s.recv(65536)
        if not got:
            raise ConnectionError("closed by the gateway")
        self.buf += got

    def get(self, path):
        self.s.sendall(f"GET {path} HTTP/1.1\r\nHost: bench\r\n\r\n".encode())
        while b"\r\n\r\n" not in self.buf:
            self.more()
        head, self.buf = self.buf.split(b"\r\n\r\n", 1)
        length = int(re.search(rb"(?i)\r\ncontent-length: *(\d+)", head).group(1))
        while len(self.buf) < length:
            self.more()
        body, self.buf = self.buf[:length], self.buf[length:]
        return int(head.split()[1]), body

    def close(self):
        self.s.close()


class Modbus:
    """One Modbus TCP connection, kept open across reads."""

    def __init__(self):
        self.s = nodelay(socket.create_connection((host, tcp_port), timeout=2))
        self.transaction = 0

    def exactly(self, n):
        out = b""
        while len(out) < n:
            got = self.s.recv(n - len(out))
            if not got:
                raise ConnectionError("closed by the gateway")
            out += got
        return out

    def read_temps(self):
        """Whether 03 of 0x28..0x2F at unit 1 came back with channel 1 at 20.5."""
        self.transaction = (self.transaction + 1) & 0xFFFF
        self.s.sendall(struct.pack(">HHHBBHH", self.transaction, 0, 6, 1, 3, 0x28, 8))
        transaction, _, length, _ = struct.unpack(">HHHB", self.exactly(7))
        pdu = self.exactly(length - 1)
        return transaction == self.transaction and pdu[:2] == b"\x03\x10" and pdu[2:4] == b"\x00\xcd"

    def close(self):
        self.s.close()


def metrics(client):
    """The servers' gauges and refusal counters from /metrics."""
    _, body = client.get("/metrics")
    out = {}
    for line in body.decode().splitlines():
        m = re.match(r"trm4820_(http|modbus_tcp)_(connections|max_clients|refused_total)"
                     r'(?:\{reason="(\w+)"\})? (\S+)$', line)
        if m:
            out[(m[1], m[2], m[3])] = float(m[4])
    return out


def refusals(before, after, server):
    moved = []
    for (s, name, reason), value in sorted(after.items()):
        if s == server and name == "refused_total":
            n = value - before.get((s, name, reason), 0)
            if n:
                moved.append(f"{reason} {n:,.0f}")
    return ", ".join(moved) or "none"


def sampler(stop, out):
    """The gateway's highest resident size, sampled every 10 ms."""
    peak, samples = 0, 0
    while not stop.is_set():
        peak = max(peak, rss_kib())
        samples += 1
        time.sleep(0.01)
    out.put((peak, samples))


def flooder(port, held, ready, stop, out):
    """held connections open at once; each one the gateway closes is opened again."""
    poller = select.poll()
    socks = {}
    n = {"attempts": 0, "closed": 0, "errors": 0}

    def open_one():
        s = socket.socket()
        s.setblocking(False)
        err = s.connect_ex((host, port))
        if err not in (0, errno.EINPROGRESS):
            n["errors"] += 1
            s.close()
            return False
        socks[s.fileno()] = s
        poller.register(s.fileno(), select.POLLIN)
        n["attempts"] += 1
        return True

    while len(socks) < held and open_one():
        pass
    ready.set()
    start = time.monotonic()
    while not stop.is_set():
        for fd, _ in poller.poll(50):
            poller.unregister(fd)
            socks.pop(fd).close()
            n["closed"] += 1
        while len(socks) < held and open_one():
            pass
    n["seconds"] = time.monotonic() - start
    n["held"] = len(socks)
    # A reset rather than a close, so that no port is left in TIME_WAIT.
    for s in socks.values():
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()
    out.put(n)


def oversized(ready, stop, out):
    """A request of oversized_headers headers of oversized_kib KiB each, again and again."""
    header = b"X-Padding: " + b"a" * (oversized_kib * 1024) + b"\r\n"
    n = {"requests": 0, "answers": {}, "refused": 0}
    first = True
    while not stop.is_set():
        answer, s = None, None
        try:
            s = socket.create_connection((host, http_port), timeout=3)
            s.sendall(b"GET /healthz HTTP/1.1\r\nHost: bench\r\n")
            for _ in range(oversized_headers):
                if select.select([s], [], [], 0)[0] or stop.is_set():
                    break
                s.sendall(header)
            else:
                s.sendall(b"\r\n")
            got = s.recv(256)
            answer = got.split()[1].decode() if got else None
        except OSError:
            pass
        finally:
            if s:
                s.close()
        n["requests"] += 1
        if answer:
            n["answers"][answer] = n["answers"].get(answer, 0) + 1
        else:
            n["refused"] += 1
            time.sleep(0.05)  # a few clients, not another flood
        if first:
            ready.set()
            first = False
    out.put(n)


def spread(times, failed):
    if not times:
        return f"none answered; {failed} failed"
    times = sorted(t * 1000 for t in times)
    return (f"median {statistics.median(times):6.2f}  p95 {times[int(len(times) * 0.95)]:6.2f}  "
            f"max {times[-1]:7.2f} ms; {failed} of {len(times) + failed} failed")


def measure(modbus, kept):
    """rounds of a Modbus read, a kept /healthz and a new /healthz, the gateway's RSS sampled."""
    stop, out = mp.Event(), mp.Queue()
    rss = mp.Process(target=sampler, args=(stop, out))
    rss.start()
    series = {"modbus": ([], 0), "kept": ([], 0), "new": ([], 0)}
    lost = {"modbus": 0, "kept": 0}
    clients = {"modbus": modbus, "kept": kept}

    def timed(key, call):
        times, failed = series[key]
        t = time.perf_counter()
        try:
            ok = call()
        except OSError:
            ok = False
            if key in clients:  # its place lost: a new connection, counted
                lost[key] += 1
                try:
                    clients[key].close()
                    clients[key] = Modbus() if key == "modbus" else Http(2)
                except OSError:
                    pass
        if ok:
            times.append(time.perf_counter() - t)
        series[key] = (times, failed + (not ok))

    def fresh():
        c = Http(1)
        try:
            return c.get("/healthz")[0] == 200
        finally:
            c.close()

    for _ in range(rounds):
        timed("modbus", lambda: clients["modbus"].read_temps())
        timed("kept", lambda: clients["kept"].get("/healthz")[0] == 200)
        timed("new", fresh)
    stop.set()
    peak, samples = out.get(timeout=10)
    rss.join()
    return series, lost, peak, samples, rss_kib(), clients["modbus"], clients["kept"]


def report(series, lost, peak, samples, end):
    print(f"   RSS: highest {peak:,} KiB over {samples} samples, {end:,} KiB at the end")
    labels = {"modbus": "Modbus TCP read, kept connection", "kept": "/healthz, kept connection",
              "new": "/healthz, new connection each"}
    for key, label in labels.items():
        again = f"; lost its place {lost[key]} times" if lost.get(key) else ""
        print(f"   {label:33} {spread(*series[key])}{again}")


def start(target, *args):
    ready, stop, out = mp.Event(), mp.Event(), mp.Queue()
    p = mp.Process(target=target, args=(*args, ready, stop, out))
    p.start()
    return p, ready, stop, out


def finish(loader):
    p, _, stop, out = loader
    stop.set()
    result = out.get(timeout=30)
    p.join()
    return result


def flood_text(n):
    return (f"{n['attempts']:,} connections in {n['seconds']:.1f} s ({n['attempts'] / n['seconds']:,.0f}/s), "
            f"{n['closed']:,} of them closed by the gateway, {n['held']:,} held at the end"
            + (f", {n['errors']:,} not opened" if n["errors"] else ""))


def fill(port, count):
    return [socket.create_connection((host, port), timeout=2) for _ in range(count)]


def settle(modbus, kept):
    """Connections the phase before closed are gone from the gateway's counts."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        modbus.read_temps()
        m = metrics(kept)
        if m[("http", "connections", None)] <= 1 and m[("modbus_tcp", "connections", None)] <= 1:
            return
        time.sleep(0.1)


modbus = Modbus()
kept = Http(2)
m = metrics(kept)
http_max = int(m[("http", "max_clients", None)])
tcp_max = int(m[("modbus_tcp", "max_clients", None)])
print(f"servers at their defaults: HTTP max_clients {http_max}, idle_timeout_s {http_idle}; "
      f"Modbus TCP max_clients {tcp_max}, idle_timeout_s {tcp_idle}")
print(f"one station at {baud} baud (simulator turnaround {turnaround} ms), polled once an hour; "
      f"the script's descriptor limit {nofile}")
print(f"each phase: {rounds} rounds of one Modbus TCP read of the eight temperatures (03, unit 1, 0x28..0x2F),")
print("one GET /healthz on a connection kept open and one on a new connection (1 s to answer)")

print()
print("1. no other load")
report(*measure(modbus, kept)[:5])

print()
print(f"2. the HTTP server at its limit: {http_max} idle connections held; then the measuring client's")
print(f"   kept connection and {oversized_clients} clients sending requests of {oversized_headers} headers of "
      f"{oversized_kib} KiB, each taking an idle one's place;")
print(f"   then a flood of {flood_n:,} further connections held, each one the gateway closes opened again")
kept.close()
idle = fill(http_port, http_max)
time.sleep(2.5)  # idle long enough to give way
kept = Http(2)
before = metrics(kept)
at_start = int(before[("http", "connections", None)])
heavy = [start(oversized) for _ in range(oversized_clients)]
for loader in heavy:
    loader[1].wait(30)
storm = start(flooder, http_port, flood_n)
storm[1].wait(30)
series, lost, peak, samples, end, modbus, kept = measure(modbus, kept)
flooded = finish(storm)
sent = [finish(loader) for loader in heavy]
after = metrics(kept)
answers = {}
for n in sent:
    for status, count in n["answers"].items():
        answers[status] = answers.get(status, 0) + count
print(f"   HTTP connections {at_start} of {http_max} before the flood")
print(f"   flood: {flood_text(flooded)}")
print(f"   oversized requests: {sum(n['requests'] for n in sent):,} begun, answered "
      f"{', '.join(f'{s} ×{c}' for s, c in sorted(answers.items())) or 'never'}, "
      f"{sum(n['refused'] for n in sent):,} closed unanswered")
print(f"   the gateway's HTTP refusals over the phase: {refusals(before, after, 'http')}")
report(series, lost, peak, samples, end)
for s in idle:
    s.close()
settle(modbus, kept)

print()
print(f"3. the Modbus TCP server at its limit: {tcp_max - 1} idle clients and the measuring client holding")
print(f"   the last place; a flood of {flood_n:,} further connections held, each one the gateway closes opened again")
idle = fill(tcp_port, tcp_max - 1)
before = metrics(kept)
at_start = int(before[("modbus_tcp", "connections", None)])
storm = start(flooder, tcp_port, flood_n)
storm[1].wait(30)
series, lost, peak, samples, end, modbus, kept = measure(modbus, kept)
flooded = finish(storm)
after = metrics(kept)
print(f"   Modbus TCP connections {at_start} of {tcp_max} before the flood")
print(f"   flood: {flood_text(flooded)}")
print(f"   the gateway's Modbus TCP refusals over the phase: {refusals(before, after, 'modbus_tcp')}")
report(series, lost, peak, samples, end)
for s in idle:
    s.close()
PY
