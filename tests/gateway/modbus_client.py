#!/usr/bin/python3
"""A Modbus TCP master of another make than the gateway's (pymodbus), for
the gateway's tests. One line per answer on standard output:
  ok V1 V2 ...        registers read, or a write's value echoed
  exception 0xNN      the server's exception code
  error TEXT          no answer at all, or the connection refused

  modbus_client.py HOST PORT read UNIT ADDRESS COUNT
  modbus_client.py HOST PORT write UNIT ADDRESS VALUE
  modbus_client.py HOST PORT flood CLIENTS READS UNIT ADDRESS COUNT
flood runs CLIENTS connections at once, each READS reads, and prints each
distinct answer with how often it came (ok ... xN), then the reads per
second over all of them.
"""
import collections
import sys
import threading
import time

from pymodbus.client import ModbusTcpClient
from pymodbus.pdu import ExceptionResponse


def answer(response):
    if isinstance(response, ExceptionResponse):
        return f"exception 0x{response.exception_code:02X}"
    if response is None or response.isError():
        return f"error {response}"
    if hasattr(response, "registers"):
        return "ok " + " ".join(str(v) for v in response.registers)
    return f"ok {response.value}"


def ask(client, what, unit, address, n):
    try:
        if what == "read":
            return answer(client.read_holding_registers(address, n, slave=unit))
        return answer(client.write_register(address, n, slave=unit))
    except Exception as e:  # pylint: disable=broad-except
        return f"error {type(e).__name__}: {e}"


def main(argv):
    host, port, what = argv[1], int(argv[2]), argv[3]
    numbers = [int(a, 0) for a in argv[4:]]
    if what in ("read", "write"):
        client = ModbusTcpClient(host, port=port, timeout=5, retries=0)
        if not client.connect():
            print("error no connection")
            return 0
        print(ask(client, what, *numbers))
        client.close()
        return 0
    clients, reads, unit, address, count = numbers
    seen = collections.Counter()
    lock = threading.Lock()

    def run():
        client = ModbusTcpClient(host, port=port, timeout=5, retries=0)
        mine = collections.Counter()
        for _ in range(reads):
            mine[ask(client, "read", unit, address, count)] += 1
        client.close()
        with lock:
            seen.update(mine)

    threads = [threading.Thread(target=run) for _ in range(clients)]
    start = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    seconds = time.monotonic() - start
    for line, n in sorted(seen.items()):
        print(f"{line} x{n}")
    print(f"reads_per_s {clients * reads / seconds:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
