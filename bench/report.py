#!/usr/bin/env python3
"""Runs json_bench and prints its throughput as Markdown tables.

Usage: bench/report.py path/to/json_bench [extra benchmark arguments...]

The benchmark runs with 9 interleaved repetitions and only aggregates reported; every
cell is the median throughput of those repetitions in MB/s, where
1 MB = 1,000,000 bytes. Decoding counts input bytes, encoding counts output
bytes. The corpus directory comes from ZAPRI_JSON_CORPUS as json_bench
reads it.

After the tables, the performance goals of the codec are checked and each is
printed as PASS or MISS with the measured ratios.
"""

import json
import subprocess
import sys

DECODE_LIBRARIES = ["CJSONDeserializer", "RapidJSON", "nlohmann", "simdjson"]
ENCODE_LIBRARIES = ["CJSONSerializer", "RapidJSON"]
FILE_ORDER = ["twitter.json", "citm_catalog.json", "canada.json", "ad-reply.json"]

BASE_ARGUMENTS = [
    "--benchmark_repetitions=9",
    "--benchmark_min_time=0.3",
    # Repetitions of all benchmarks are run in a shuffled order, so a slow
    # spell of a shared machine does not fall on one library only.
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_report_aggregates_only=true",
    "--benchmark_format=json",
]


def run_benchmark(binary, extra):
    command = [binary] + BASE_ARGUMENTS + extra
    print("Running: " + " ".join(command), file=sys.stderr)
    completed = subprocess.run(command, stdout=subprocess.PIPE, check=False)
    if completed.returncode != 0:
        sys.exit("json_bench exited with status %d" % completed.returncode)
    return json.loads(completed.stdout)


def collect_medians(report):
    """{(direction, library, file): MB/s} from the median aggregates."""
    medians = {}
    errors = {}
    for entry in report.get("benchmarks", []):
        name = entry.get("run_name", entry.get("name", ""))
        parts = name.split("/", 2)
        if len(parts) != 3:
            continue
        key = tuple(parts)
        if entry.get("error_occurred"):
            errors[key] = entry.get("error_message", "error")
            continue
        if entry.get("run_type") != "aggregate" or entry.get("aggregate_name") != "median":
            continue
        if "bytes_per_second" in entry:
            medians[key] = entry["bytes_per_second"] / 1e6
    return medians, errors


def ordered_files(medians, errors):
    seen = {key[2] for key in list(medians) + list(errors)}
    known = [name for name in FILE_ORDER if name in seen]
    return known + sorted(seen - set(known))


def table(title, direction, libraries, files, medians, errors):
    lines = ["### " + title, "", "| file | " + " | ".join(libraries) + " |",
             "|---|" + "---:|" * len(libraries)]
    for name in files:
        cells = []
        for library in libraries:
            key = (direction, library, name)
            if key in medians:
                cells.append("%.0f" % medians[key])
            elif key in errors:
                cells.append("skipped")
            else:
                cells.append("n/a")
        lines.append("| " + name + " | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def goal(description, direction, ours, theirs, factor, files, medians):
    """One goal: ours >= factor * theirs on every file."""
    ratios = []
    met = True
    for name in files:
        a = medians.get((direction, ours, name))
        b = medians.get((direction, theirs, name))
        if a is None or b is None or b == 0:
            ratios.append("%s: n/a" % name)
            met = False
            continue
        ratio = a / b
        ratios.append("%s: %.2fx" % (name, ratio))
        if ratio < factor:
            met = False
    verdict = "PASS" if met else "MISS"
    return "- **%s** %s (ratio %s / %s: %s)" % (verdict, description, ours, theirs, ", ".join(ratios))


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: %s path/to/json_bench [benchmark arguments...]" % sys.argv[0])
    report = run_benchmark(sys.argv[1], sys.argv[2:])
    medians, errors = collect_medians(report)
    files = ordered_files(medians, errors)

    context = report.get("context", {})
    print("## JSON throughput")
    print()
    load = context.get("load_avg")
    load_text = ", ".join("%.2f" % value for value in load) if load else "?"
    print("Median of 9 interleaved repetitions, MB/s (1 MB = 1,000,000 bytes). Host: %s CPU(s) at %s MHz, load average %s;"
          " Google Benchmark library build: %s."
          % (context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?"), load_text,
             context.get("library_build_type", "?")))
    print("simdjson reuses one dom::parser across iterations (its documented usage);"
          " the other decoders build and free a whole document each iteration.")
    print()
    print(table("Decoding (input bytes)", "decode", DECODE_LIBRARIES, files, medians, errors))
    print()
    print(table("Encoding (output bytes)", "encode", ENCODE_LIBRARIES, files, medians, errors))
    print()
    print("### Goals")
    print()
    print(goal("CJSONDeserializer >= RapidJSON on every file", "decode",
               "CJSONDeserializer", "RapidJSON", 1.0, files, medians))
    print(goal("CJSONDeserializer >= 5 x nlohmann on every file", "decode",
               "CJSONDeserializer", "nlohmann", 5.0, files, medians))
    print(goal("CJSONSerializer >= RapidJSON Writer on every file", "encode",
               "CJSONSerializer", "RapidJSON", 1.0, files, medians))
    if errors:
        print()
        print("### Skipped")
        print()
        for key in sorted(errors):
            print("- %s: %s" % ("/".join(key), errors[key]))


if __name__ == "__main__":
    main()
