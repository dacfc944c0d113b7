#!/usr/bin/env python3
"""Reads a CTest JUnit report and prints the names of the failed tests whose only fault is a crash
of the leak checker itself after every test passed ("Tracer caught signal", "LeakSanitizer has
encountered a fatal error"), one a line. Exits 1 when another failure is among them (nothing is
printed then): only that crash of the tool may be run again.
"""
import sys
import xml.etree.ElementTree as ET

TRACER = "LeakSanitizer has encountered a fatal error"


def main(path):
    crashed = []
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.get("status") not in ("fail", "failed") and case.find("failure") is None:
            continue
        out = "".join(node.text or "" for node in case.iter() if node.tag in ("system-out", "failure"))
        if TRACER in out and "[  PASSED  ]" in out and "[  FAILED  ]" not in out:
            crashed.append(case.get("name"))
        else:
            return 1
    print("\n".join(crashed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
