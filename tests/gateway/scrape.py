#!/usr/bin/python3
"""Scrapes the gateway's /metrics as Prometheus would and prints what the
Prometheus text parser read, one line each, for the tests to check:

    content-type TYPE
    family NAME TYPE
    sample NAME LABEL=VALUE,... VALUE

Labels are sorted by name; values are printed as Python's float repr."""
import sys
import urllib.request

from prometheus_client.parser import text_string_to_metric_families


def main():
    with urllib.request.urlopen(sys.argv[1], timeout=10) as reply:
        print("content-type", reply.headers.get("Content-Type"))
        text = reply.read().decode("utf-8")
    for family in text_string_to_metric_families(text):
        print("family", family.name, family.type)
        for sample in family.samples:
            labels = ",".join(f"{k}={v}" for k, v in sorted(sample.labels.items()))
            print("sample", sample.name, labels, repr(float(sample.value)))


if __name__ == "__main__":
    main()
