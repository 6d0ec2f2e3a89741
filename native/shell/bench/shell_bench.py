#!/usr/bin/env python3
"""Side-by-side bench of the host against the bare probe, under the X server in DISPLAY.

For each program: time from spawn to the splash page's first script run and first
paint, the page's round trip of 10,000 sequential `current_window` calls (mean; median and p99 of
50-call batches, as the page's clock is coarse),
and the PSS summed over the program and its web and network processes with both
windows open and again after the splash has closed.

usage: shell_bench.py HOST PROBE PAGE.html [--runs N]
(scripts: native/shell/bench/run_bench.sh builds what it needs and runs this.)"""
import argparse
import http.server
import json
import os
import queue
import shutil
import signal
import statistics
import subprocess
import tempfile
import threading
import time

PORT = 39517
marks = queue.Queue()


class MarkHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        marks.put((time.time() * 1000, json.loads(body)))
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


def descendants(root):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                parents[int(entry)] = int(fields[1])
            except OSError:
                pass
    tree, changed = {root}, True
    while changed:
        changed = False
        for pid, ppid in parents.items():
            if ppid in tree and pid not in tree:
                tree.add(pid)
                changed = True
    return tree


def pss_mb(root):
    total = 0
    for pid in descendants(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def wait_mark(name, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            _, mark = marks.get(timeout=deadline - time.time())
        except queue.Empty:
            break
        if mark["name"] == name:
            return mark["value"]
    raise TimeoutError(f"no {name} mark")


def run_once(argv):
    home = tempfile.mkdtemp(prefix="vk-bench-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data",
               XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config")
    while not marks.empty():
        marks.get()
    start = time.time() * 1000
    child = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
    try:
        result = {"script_ms": wait_mark("script") - start, "paint_ms": wait_mark("paint") - start}
        roundtrip = wait_mark("roundtrip")
        result["rtt_mean_us"] = roundtrip["mean"] * 1000
        result["rtt_median_us"] = roundtrip["median"] * 1000
        result["rtt_p99_us"] = roundtrip["p99"] * 1000
        time.sleep(1.0)
        result["pss_both_mb"] = pss_mb(child.pid)
        time.sleep(3.5)  # the page closes the splash 2.5 s after its round trips
        result["pss_main_mb"] = pss_mb(child.pid)
        return result
    finally:
        os.killpg(child.pid, signal.SIGTERM)
        child.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("probe")
    parser.add_argument("page")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), MarkHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    programs = {"probe": [args.probe, args.page], "host": [args.host]}
    results = {name: [] for name in programs}
    for i in range(args.runs):
        order = list(programs) if i % 2 == 0 else list(reversed(programs))
        for name in order:
            results[name].append(run_once(programs[name]))

    keys = ["script_ms", "paint_ms", "rtt_mean_us", "rtt_median_us", "rtt_p99_us", "pss_both_mb", "pss_main_mb"]
    print(f"{'measure':<16}{'probe':>12}{'host':>12}{'host/probe':>12}   (median of {args.runs} runs)")
    for key in keys:
        probe = statistics.median(r[key] for r in results["probe"])
        host = statistics.median(r[key] for r in results["host"])
        print(f"{key:<16}{probe:>12.1f}{host:>12.1f}{host / probe:>12.2f}")
    server.shutdown()


if __name__ == "__main__":
    main()
