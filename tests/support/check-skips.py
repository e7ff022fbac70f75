#!/usr/bin/env python3
"""Fails when a test skipped that the machine's list of allowed skips does not name.

Reads the JUnit file `ctest --output-junit` writes. The list has one test a line, the test's CTest
name, then the reason it may skip on this machine; '#' starts a comment.
"""
import argparse
import re
import sys
import xml.etree.ElementTree as ET

CASE_LINE = re.compile(r"^\[  SKIPPED \] (\S+)(?: \(\d+ ms\))?$")


def read_allowed(path):
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split(None, 1)
            if len(parts) < 2:
                raise ValueError("%s:%d: '%s' has no reason" % (path, number, parts[0]))
            allowed[parts[0]] = parts[1]
    return allowed


def skipped_tests(junit_path):
    """(test name, skipped GoogleTest cases) for every test CTest reported as skipped."""
    found = []
    for case in ET.parse(junit_path).getroot().iter("testcase"):
        if case.find("skipped") is None:
            continue
        out = case.findtext("system-out") or ""
        cases = []
        for line in out.splitlines():
            m = CASE_LINE.match(line.strip())
            if m and m.group(1) not in cases:
                cases.append(m.group(1))
        found.append((case.get("name"), cases))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--junit", required=True)
    parser.add_argument("--allowed", required=True)
    args = parser.parse_args()
    allowed = read_allowed(args.allowed)
    undeclared = 0
    for name, cases in skipped_tests(args.junit):
        detail = " (%s)" % ", ".join(cases) if cases else ""
        if name in allowed:
            print("skipped as declared: %s%s: %s" % (name, detail, allowed[name]))
        else:
            print("SKIPPED, not declared in %s: %s%s" % (args.allowed, name, detail))
            undeclared += 1
    if undeclared:
        print("%d test(s) skipped without a declared reason" % undeclared)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
