#!/usr/bin/env python3
"""Summarises the logs of measure.sh: CPU minutes of the build, of its compiles and links by target
and by folder, the costliest jobs, and the suites' run.

Usage: report.py <measured tree> [top N]
"""
import collections
import os
import re
import sys


def read(path):
    rows = []
    if os.path.exists(path):
        for line in open(path):
            user, system, wall, made = line.split(" ", 3)
            rows.append((float(user) + float(system), float(wall), made.strip()))
    return rows


def target_of(made):
    m = re.search(r"CMakeFiles/([^/]+)\.dir/", made)
    return m.group(1) if m else os.path.basename(made)


def folder_of(made):
    m = re.match(r"(.*?)/?CMakeFiles/", made)
    return m.group(1) or "." if m else "."


def main():
    tree = sys.argv[1]
    top = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    jobs = read(os.path.join(tree, "cpu-jobs.log"))
    build = read(os.path.join(tree, "cpu-build.log"))
    tests = read(os.path.join(tree, "cpu-tests.log"))
    minutes = lambda s: s / 60.0
    compiles = [j for j in jobs if j[2].endswith(".o") or j[2].endswith(".gch")]
    links = [j for j in jobs if j not in compiles]
    print(f"build total  {minutes(sum(b[0] for b in build)):7.1f} CPU-min")
    print(f"  compiles   {minutes(sum(j[0] for j in compiles)):7.1f} CPU-min in {len(compiles)} jobs")
    print(f"  links      {minutes(sum(j[0] for j in links)):7.1f} CPU-min in {len(links)} jobs")
    print(f"suites       {minutes(sum(t[0] for t in tests)):7.1f} CPU-min")
    for title, key in (("by target", target_of), ("by folder", folder_of)):
        sums = collections.Counter()
        for cpu, _, made in jobs:
            sums[key(made)] += cpu
        print(f"\n{title} (CPU-min)")
        for name, cpu in sums.most_common(top):
            print(f"  {minutes(cpu):6.2f}  {name}")
    print("\ncostliest jobs (CPU-s)")
    for cpu, _, made in sorted(jobs, reverse=True)[:top]:
        print(f"  {cpu:7.1f}  {made}")


if __name__ == "__main__":
    main()
