#!/usr/bin/python3
"""The fleet: 10^6 installers starting over an hour meet a 10-minute outage of the distribution servers.
Runs bench_fleet (the product's retry policy, host build) for each scenario, writes each one's figures per
second as CSV, plots the request rate at the servers and the installers that gave up (-62), and prints the
figures as a Markdown table.

usage: /usr/bin/python3 bench/fleet/run.py --build build/bench-host [--out DIR] [--installers N]
Build first: cmake --preset host -B build/bench-host -DQUILL_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
             -DQUILL_SANITIZE=OFF -DQUILL_BUILD_TESTS=OFF && cmake --build build/bench-host --target bench_fleet
Needs Debian's python3-matplotlib (hence /usr/bin/python3 rather than another interpreter on the PATH)."""
import argparse
import csv
import pathlib
import subprocess
import sys

try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    sys.exit("bench/fleet/run.py needs matplotlib: run it with Debian's /usr/bin/python3 (python3-matplotlib)")

# (name, label, bench_fleet arguments). The first four keep the product's values (the build's: 4
# attempts, 1 s first pause, 120 s budget); the last two change only the build settings the policy reads.
SCENARIOS = [
    ("product-jitter", "product values, jitter", ["--jitter", "on"]),
    ("product-no-jitter", "product values, no jitter", ["--jitter", "off"]),
    ("product-timeout-jitter", "product values, servers silent (30 s timeouts), jitter",
     ["--jitter", "on", "--failure", "timeout"]),
    ("product-timeout-no-jitter", "product values, servers silent (30 s timeouts), no jitter",
     ["--jitter", "off", "--failure", "timeout"]),
    ("long-budget-jitter", "12 attempts within 900 s, jitter",
     ["--jitter", "on", "--attempts", "12", "--budget-s", "900"]),
    ("long-budget-no-jitter", "12 attempts within 900 s, no jitter",
     ["--jitter", "off", "--attempts", "12", "--budget-s", "900"]),
]


def run(program, name, arguments, installers, out):
    result = subprocess.run([str(program), "--installers", str(installers), *arguments], capture_output=True,
                            text=True, check=True)
    header, *rows = result.stdout.splitlines()
    figures = dict(item.split("=", 1) for item in header.lstrip("# ").split())
    path = out / f"{name}.csv"
    with path.open("w", newline="") as file:
        file.write("second,requests,started,gave_up,finished,failed_requests\n")
        file.write("\n".join(rows) + "\n")
    series = {key: [] for key in ("second", "requests", "started", "gave_up", "finished", "failed_requests")}
    for row in csv.reader(rows):
        for key, value in zip(series, row):
            series[key].append(int(value))
    return figures, series


def cumulative(values):
    total, out = 0, []
    for value in values:
        total += value
        out.append(total)
    return out


def plot(results, out):
    figure, axes = plt.subplots(4, 1, figsize=(11, 14), sharex=True)
    outage_start = float(results[0][1]["outage_start_s"])
    outage_end = outage_start + float(results[0][1]["outage_s"])
    # The runs without jitter first, so that those with it show on top.
    panels = [(axes[0], ("product-no-jitter", "product-jitter"), "requests"),
              (axes[1], ("product-timeout-no-jitter", "product-timeout-jitter"), "requests"),
              (axes[2], ("long-budget-no-jitter", "long-budget-jitter"), "requests")]
    by_name = {name: (label, figures, series) for name, label, figures, series in
               ((r[0], r[3], r[1], r[2]) for r in results)}
    for axis, names, key in panels:
        for name in names:
            label, _, series = by_name[name]
            axis.plot(series["second"], series[key], linewidth=0.7, label=label)
        axis.set_ylabel("requests per second")
        axis.set_yscale("log")
        axis.legend(loc="upper right", fontsize=8)
    for name, (label, _, series) in by_name.items():
        axes[3].plot(series["second"], cumulative(series["gave_up"]), linewidth=1, label=label)
    axes[3].set_ylabel("installers that gave up (-62)")
    axes[3].legend(loc="upper left", fontsize=8)
    axes[3].set_xlabel("seconds since the first installer started")
    for axis in axes:
        axis.axvspan(outage_start, outage_end, color="grey", alpha=0.15)
        axis.grid(True, alpha=0.3)
    axes[0].set_title(f"{int(results[0][1]['installers']):,} installers over an hour, "
                      f"a {int(float(results[0][1]['outage_s']) / 60)}-minute outage (grey)")
    figure.tight_layout()
    path = out / "fleet.png"
    figure.savefig(path, dpi=90)
    return path


def table(results):
    lines = ["| Scenario | Met the outage | Gave up (-62) | Steady rate /s | Peak in the outage /s | "
             "Peak after recovery /s (at s) | Finished after recovery: p50 / p90 / p99 / last (s) |",
             "|---|---|---|---|---|---|---|"]
    for name, figures, _, label in results:
        lines.append(
            f"| {label} | {int(figures['met_outage']):,} | {int(figures['gave_up']):,} | "
            f"{float(figures['steady_rate']):.0f} | {int(figures['peak_in_outage']):,} | "
            f"{int(figures['peak_after_recovery']):,} ({figures['peak_second']}) | "
            f"{float(figures['finish_after_recovery_p50_s']):.0f} / {float(figures['finish_after_recovery_p90_s']):.0f}"
            f" / {float(figures['finish_after_recovery_p99_s']):.0f} / "
            f"{float(figures['finish_after_recovery_max_s']):.0f} |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--out", type=pathlib.Path)
    parser.add_argument("--installers", type=int, default=1000000)
    args = parser.parse_args()
    program = args.build / "bench" / "fleet" / "bench_fleet"
    out = args.out or args.build / "bench" / "fleet" / "results"
    out.mkdir(parents=True, exist_ok=True)
    results = []
    for name, label, arguments in SCENARIOS:
        figures, series = run(program, name, arguments, args.installers, out)
        results.append((name, figures, series, label))
    print(f"policy of the build: attempts={results[0][1]['attempts']} first_delay_ms="
          f"{results[0][1]['first_delay_ms']} max_delay_ms={results[0][1]['max_delay_ms']} "
          f"budget_s={results[0][1]['budget_s']}; transfer {results[0][1]['transfer_s']} s; "
          f"outage from {results[0][1]['outage_start_s']} s for {results[0][1]['outage_s']} s")
    print(table(results))
    print(f"plot: {plot(results, out)}; per-second figures: {out}/*.csv")


if __name__ == "__main__":
    main()
