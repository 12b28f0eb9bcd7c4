#!/usr/bin/env python3
"""Each test of a stage finds the programs it runs built.

A sanitizer stage builds only its aggregate target (asan_tests,
threaded_tests) and then runs the tests of its labels. This lists those
tests as CTest sees them in the build folder and fails for each program of
the build (EXECUTABLES, one file a line) that a test's command names and
the folder does not hold, and for each GoogleTest program that stands in
as <program>_NOT_BUILT: such a program is missing from the aggregate (its
test should declare it with cv_stage_programs, as cv_gtest_cases does).

Usage: stage_programs_test.py --ctest CTEST --build DIR --labels REGEX
                              --target AGGREGATE --executables FILE
"""
import argparse
import json
import os
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ctest", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--labels", required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--executables", required=True)
    args = parser.parse_args()

    with open(args.executables, encoding="utf-8") as f:
        executables = {line.strip() for line in f if line.strip()}
    listing = subprocess.run(
        [args.ctest, "--test-dir", args.build, "--show-only=json-v1", "-L", args.labels],
        check=True, capture_output=True, text=True)
    tests = json.loads(listing.stdout)["tests"]
    if not tests:
        print(f"no test carries a label of {args.labels!r}")
        return 1

    missing = []
    for test in tests:
        name = test["name"]
        if name.endswith("_NOT_BUILT"):
            missing.append((name, name[: -len("_NOT_BUILT")]))
            continue
        for word in test.get("command", []):
            if word in executables and not os.path.exists(word):
                missing.append((name, word))
    for name, program in missing:
        print(f"FAIL: {name} runs {program}, which {args.target} does not build")
    if missing:
        return 1
    print(f"{len(tests)} tests labelled {args.labels!r}: every program they run is built")
    return 0


if __name__ == "__main__":
    sys.exit(main())
