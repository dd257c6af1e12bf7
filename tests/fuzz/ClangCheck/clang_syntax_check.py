#!/usr/bin/env python3
"""Checks that clang accepts the fuzz targets' sources and the product sources it refused before.

Usage: clang_syntax_check.py <build tree> <clang++> <source folder>

The fuzz targets build with clang only (docs/fuzzing.md), in a tree that the test command does not
build; the suites' tree is compiled by GCC, which accepts code that clang refuses. Each file is
parsed by clang (-fsyntax-only, no code generation) with the flags its build tree's
compile_commands.json gives it: its own entry, else the entry of the unity batch that includes it,
else the entry of a source in the same folder, else that of another fuzz target's source (the seed
programs exist in the fuzz tree only).
"""
import glob
import json
import os
import shlex
import subprocess
import sys

# Product sources that clang refused while GCC compiled them (a vexing parse, structured bindings
# captured by lambdas, a member holder of a type only declared: GCC's unity batch completed it). The
# fuzz targets' own sources pull in most of the product's headers.
PRODUCT_SOURCES = [
    "source/DSP/Oscillators/SpectralPriming.cpp",
    "source/GUI/Osc/OscController.cpp",
    "source/GUI/Osc/OscMenus.cpp",
    "source/GUI/Osc/OscOperations.cpp",
    "source/GUI/Pages/LFOMenus.cpp",
]

# Options of the GCC commands that clang does not take or that make files other than the check.
DROPPED = {"-MD", "-MMD", "-c", "-Winvalid-pch", "-fpch-instantiate-templates"}
DROPPED_WITH_VALUE = {"-o", "-MT", "-MF"}


def unity_members(path):
    members = []
    with open(path) as text:
        for line in text:
            line = line.strip()
            if line.startswith("#include"):
                members.append(os.path.realpath(line.split('"')[1]))
    return members


def index_commands(tree):
    by_file = {}
    by_folder = {}
    for entry in json.load(open(os.path.join(tree, "compile_commands.json"))):
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if "/Unity/unity_" in path:
            for member in unity_members(path):
                by_file.setdefault(member, (entry, path))
        else:
            by_file[path] = (entry, path)
            by_folder.setdefault(os.path.dirname(path), (entry, path))
    return by_file, by_folder


def clang_command(clang, entry, entry_file, source):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    kept = [clang, "-fsyntax-only", "-w"]
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg in DROPPED_WITH_VALUE:
            skip = True
        elif arg in DROPPED or os.path.realpath(os.path.join(entry["directory"], arg)) == entry_file:
            continue
        else:
            kept.append(arg)
    return kept + [source]


def main():
    tree, clang, source_dir = sys.argv[1:4]
    by_file, by_folder = index_commands(tree)
    sources = sorted(glob.glob(os.path.join(source_dir, "tests/fuzz/**/*.cpp"), recursive=True))
    any_fuzz_source = next((by_file[os.path.realpath(s)] for s in sources if os.path.realpath(s) in by_file), None)
    sources += [os.path.join(source_dir, path) for path in PRODUCT_SOURCES]
    failed = []
    for source in sources:
        source = os.path.realpath(source)
        found = by_file.get(source) or by_folder.get(os.path.dirname(source)) or any_fuzz_source
        if found is None:
            print(f"no compile command for the fuzz targets' sources in {tree}")
            failed.append(source)
            continue
        entry, entry_file = found
        command = clang_command(clang, entry, entry_file, source)
        if subprocess.run(command, cwd=entry["directory"]).returncode != 0:
            failed.append(source)
    print(f"clang parsed {len(sources) - len(failed)} of {len(sources)} sources")
    for source in failed:
        print(f"refused: {os.path.relpath(source, source_dir)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
