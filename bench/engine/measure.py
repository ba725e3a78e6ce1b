"""Times the vocoder process against the FFT lower bound; called by run.sh."""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys

vocoder, bench, work = sys.argv[1:4]
# ORVANE_BENCH_REFERENCE=path/to/vocoder times that engine too, run for run beside this one, so
# two builds (one from an older commit) are compared under the same load.
REFERENCE = os.environ.get("ORVANE_BENCH_REFERENCE", "")
REFERENCE_NAME = os.environ.get("ORVANE_BENCH_REFERENCE_NAME", REFERENCE)
# ORVANE_BENCH_VERSUS=1 (versus.sh): only the side by side with the reference, at the settings
# below, with callgrind's instruction counts of both (unless ORVANE_BENCH_CALLGRIND=0).
VERSUS = os.environ.get("ORVANE_BENCH_VERSUS", "") == "1"
CALLGRIND = (os.environ.get("ORVANE_BENCH_CALLGRIND", "1") != "0"
             and shutil.which("valgrind") is not None)
VERSUS_SETTINGS = [(1024, 124, 32), (4096, 512, 128), (2048, 0, 8), (256, 0, 16)]
proc_stat = os.path.join(os.path.dirname(bench), "engine_proc_stat")
RUNS = 5
SETTINGS = [(1024, 124, 32), (256, 0, 16), (4096, 512, 128)]
# ORVANE_BENCH_CPUS=0,1 runs everything (the engine and the FFT bound) on those processors only,
# as on a small machine.
CPUS = os.environ.get("ORVANE_BENCH_CPUS", "")
if CPUS:
    os.sched_setaffinity(0, {int(c) for c in CPUS.split(",")})


def runs(args, count, program=None):
    """(wall s, peak RSS KiB, CPU s) of each of `count` whole vocoder processes."""
    out = subprocess.run([proc_stat, str(count), program or vocoder] + args, check=True,
                         capture_output=True, text=True).stdout
    return [(float(w), int(r), float(c)) for w, r, c in (line.split() for line in out.splitlines())]


def engine(mod, car, setting, program=None):
    out = os.path.join(work, "out.wav")
    args = [os.path.join(work, mod), os.path.join(work, car)] + [str(v) for v in setting] + [out]
    runs(args, 1, program)  # warms the page cache; every timed run then replaces an existing output
    r = runs(args, RUNS, program)
    return (statistics.median(w for w, _, _ in r), max(m for _, m, _ in r),
            statistics.median(c for _, _, c in r))


def side_by_side(first, second):
    """Two runs, alternating, RUNS times each: the medians of both. Each is (mod, car, setting,
    program or None for this engine)."""
    mine, theirs = [], []
    for _ in range(RUNS):
        mine.append(engine(*first))
        theirs.append(engine(*second))
    pick = lambda rows, i: statistics.median(r[i] for r in rows)
    return [(pick(rows, 0), max(r[1] for r in rows), pick(rows, 2)) for rows in (mine, theirs)]


def instructions(mod, car, setting, program=None):
    """Callgrind's count of the instructions one whole run executes (every thread's)."""
    out = os.path.join(work, "out.wav")
    args = [os.path.join(work, mod), os.path.join(work, car)] + [str(v) for v in setting] + [out]
    err = subprocess.run(["valgrind", "--tool=callgrind",
                          "--callgrind-out-file=" + os.path.join(work, "callgrind.out"),
                          program or vocoder] + args,
                         check=True, capture_output=True, text=True).stderr
    found = re.search(r"Collected\s*:\s*(\d+)", err)
    if not found:
        sys.exit("measure.py: no count from callgrind:\n" + err)
    return int(found.group(1))


def rates_row(program=None):
    """The 48 kHz voice over the 44.1 kHz carrier against the 44.1 kHz voice, at the default."""
    setting = VERSUS_SETTINGS[0]
    (w, m, c), (sw, sm, sc) = side_by_side(("mod60-48k.wav", "car60.wav", setting, program),
                                           ("mod60.wav", "car60.wav", setting, program))
    line = (f"48 kHz voice over the 44.1 kHz carrier, {'/'.join(map(str, setting))}: CPU {c:.3f} s"
            f" against {sc:.3f} s at 44.1 kHz ({c / sc:.2f} x), wall {w:.4f} against {sw:.4f} s"
            f" ({w / sw:.2f} x)")
    if CALLGRIND:
        i = instructions("mod60-48k.wav", "car60.wav", setting, program)
        si = instructions("mod60.wav", "car60.wav", setting, program)
        line += f", instructions {i / 1e6:.0f} M against {si / 1e6:.0f} M ({i / si:.2f} x)"
    return line


def fft_bound(setting):
    name = f"BM_FftLowerBound/{setting[0]}/{setting[1]}/2"
    out = subprocess.run(
        [bench, f"--benchmark_filter=^{name}$", f"--benchmark_repetitions={RUNS}",
         "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
        check=True, capture_output=True, text=True).stdout
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
            return b["real_time"] * scale
    sys.exit("measure.py: no median from engine_bench")


print(f"machine: {os.cpu_count()} processors (nproc {len(os.sched_getaffinity(0))})"
      + (f", run on processors {CPUS}" if CPUS else ""))

if VERSUS:
    print(f"this engine ({vocoder}) against {REFERENCE_NAME} ({REFERENCE}): whole processes in"
          f" turn, median of {RUNS} medians of {RUNS}; CPU = user + system time of all threads")
    if CALLGRIND:
        print("instructions: valgrind --tool=callgrind, one run each (all threads)")
    print()
    header = (f"{'60 s pair':<16}{'CPU s':>8}{'old CPU':>9}{'CPU x':>7}{'wall s':>9}{'old wall':>10}"
              f"{'wall x':>8}")
    if CALLGRIND:
        header += f"{'instr M':>9}{'old M':>8}{'instr x':>9}"
    print(header)
    for setting in VERSUS_SETTINGS:
        (w, m, c), (rw, rm, rc) = side_by_side(("mod60.wav", "car60.wav", setting, None),
                                               ("mod60.wav", "car60.wav", setting, REFERENCE))
        label = "/".join(str(v) for v in setting)
        row = (f"{label:<16}{c:>8.3f}{rc:>9.3f}{c / rc:>7.2f}{w:>9.4f}{rw:>10.4f}{w / rw:>8.2f}")
        if CALLGRIND:
            i = instructions("mod60.wav", "car60.wav", setting)
            ri = instructions("mod60.wav", "car60.wav", setting, REFERENCE)
            row += f"{i / 1e6:>9.0f}{ri / 1e6:>8.0f}{i / ri:>9.2f}"
        print(row, flush=True)
    print()
    print(rates_row())
    sys.exit(0)

print(f"whole process, median of {RUNS}; FFT lower bound: engine_bench, median of {RUNS}")
print()
print(f"{'60 s pair':<16}{'engine s':>10}{'FFT bound s':>13}{'ratio':>8}{'CPU s':>8}"
      f"{'peak RSS MB':>13}")
rss = {}
times = {}
for setting in SETTINGS:
    bound = fft_bound(setting)
    wall, peak, cpu = engine("mod60.wav", "car60.wav", setting)
    label = "/".join(str(v) for v in setting)
    times[setting] = wall
    rss[label] = peak
    print(f"{label:<16}{wall:>10.4f}{bound:>13.4f}{wall / bound:>8.2f}{cpu:>8.4f}"
          f"{peak / 1024:>13.2f}")

print()
wall600, peak600, cpu600 = engine("mod600.wav", "car600.wav", SETTINGS[0])
wall60 = times[SETTINGS[0]]
print(f"10-minute pair at 1024/124/32: {wall600:.3f} s, {wall600 / wall60:.2f} x the 60 s pair, "
      f"CPU {cpu600:.3f} s, peak RSS {peak600 / 1024:.2f} MB "
      f"(60 s pair: {rss['1024/124/32'] / 1024:.2f} MB)")
wall5, peak5, cpu5 = engine("mod5.wav", "car5.wav", SETTINGS[0])
print(f"5-second pair at 1024/124/32: {wall5 * 1000:.1f} ms, CPU {cpu5 * 1000:.1f} ms, "
      f"peak RSS {peak5 / 1024:.2f} MB")
print(rates_row())

if REFERENCE:
    print()
    print(f"side by side with {REFERENCE} (alternating, median of {RUNS} medians)")
    print(f"{'60 s pair':<16}{'engine s':>10}{'ref s':>9}{'ratio':>8}{'CPU s':>8}{'ref CPU':>9}"
          f"{'RSS MB':>8}{'ref MB':>8}")
    for setting in SETTINGS:
        (w, m, c), (rw, rm, rc) = side_by_side(("mod60.wav", "car60.wav", setting, None),
                                               ("mod60.wav", "car60.wav", setting, REFERENCE))
        label = "/".join(str(v) for v in setting)
        print(f"{label:<16}{w:>10.4f}{rw:>9.4f}{w / rw:>8.2f}{c:>8.3f}{rc:>9.3f}"
              f"{m / 1024:>8.2f}{rm / 1024:>8.2f}")
