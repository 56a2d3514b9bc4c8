#!/usr/bin/env python3
"""Prints each skipped test of a CTest JUnit report with the reason it gave.

CTest itself shows a skipped test only as "Skipped"; the reason is in the test's own
output, which GoogleTest writes between "<file>:<line>: Skipped" and "[  SKIPPED ]".
"""
import sys
import xml.etree.ElementTree as ElementTree


def reason(case):
    output = (case.findtext("system-out") or "").splitlines()
    lines, inside = [], False
    for line in output:
        if line.startswith("[  SKIPPED ]"):
            inside = False
        elif inside:
            lines.append(line.strip())
        elif line.endswith(": Skipped"):
            inside = True
    found = " ".join(line for line in lines if line)
    return found or case.find("skipped").get("message")


def skipped_itself(case):
    """A test CTest reports as not run only when it skipped itself (or was disabled); one
    that could not be started is also "not run", and CTest lists it among the failures."""
    skipped = case.find("skipped")
    if skipped is None:
        return False
    message = skipped.get("message", "")
    return message.startswith("SKIP_") or message == "Disabled"


def main(report):
    try:
        cases = ElementTree.parse(report).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print(f"No skipped tests listed: {error}")
        return
    skipped = [case for case in cases if skipped_itself(case)]
    if not skipped:
        return
    print(f"\nSkipped tests and why ({len(skipped)}):")
    for case in skipped:
        print(f"  {case.get('name')}: {reason(case)}")


if __name__ == "__main__":
    main(sys.argv[1])
