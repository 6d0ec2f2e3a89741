#!/usr/bin/env python3
"""Time from the host's spawn to its first window on screen, with a hostile ".env" in the
working folder and without one: 100,000 and 1,000,000 short definitions, and a 2 GB sparse
file. Each figure is the median of --runs starts, beside its ratio to the start without.

usage: xvfb-run -a python3 native/src/dotenv/bench/start_bench.py build/native/src/vrel-korden [--runs N]"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time


def definitions(count):
    return "".join(f"VK_BENCH_{i}={i}\n" for i in range(count))


def write_case(folder, case):
    path = os.path.join(folder, ".env")
    if case == "100,000 lines":
        with open(path, "w") as f:
            f.write(definitions(100_000))
    elif case == "1,000,000 lines":
        with open(path, "w") as f:
            f.write(definitions(1_000_000))
    elif case == "2 GB sparse":
        with open(path, "wb") as f:
            f.truncate(2 * 1024 ** 3)


def window_shown(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return found.returncode == 0


def start_ms(host, case, limit_s=400):
    folder = tempfile.mkdtemp(prefix="vk-env-bench-")
    home = os.path.join(folder, "home")
    os.makedirs(home)
    write_case(folder, case)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data",
               XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config")
    lines = 0
    try:
        start = time.monotonic()
        child = subprocess.Popen([os.path.abspath(host)], cwd=folder, env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 start_new_session=True)
        try:
            while not window_shown(child.pid):
                if time.monotonic() - start > limit_s or child.poll() is not None:
                    return float("nan"), lines
                time.sleep(0.01)
            shown = (time.monotonic() - start) * 1000
        finally:
            os.killpg(child.pid, signal.SIGTERM)
            _, errors = child.communicate()
            lines = errors.count(b".env: ")
        return shown, lines
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    cases = ["none", "100,000 lines", "1,000,000 lines", "2 GB sparse"]
    results = {case: [] for case in cases}
    notes = {}
    for _ in range(args.runs):
        for case in cases:
            shown, lines = start_ms(args.host, case)
            results[case].append(shown)
            notes[case] = lines
    base = statistics.median(results["none"])
    print(f"{'.env':<18}{'window shown (ms)':>18}{'ratio':>8}{'.env lines on stderr':>22}"
          f"   (median of {args.runs})")
    for case in cases:
        ms = statistics.median(results[case])
        print(f"{case:<18}{ms:>18.0f}{ms / base:>8.2f}{notes[case]:>22}")


if __name__ == "__main__":
    main()
