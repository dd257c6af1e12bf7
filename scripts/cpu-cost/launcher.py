#!/usr/bin/env python3
"""Runs one build or test command and appends its CPU time to a log.

Usage: launcher.py <log> <command...>
A line of the log: user seconds, system seconds, wall seconds, what was made (the argument after
-o, else the command's last argument). The times are the command's and its waited-for children's
(the compiler driver's cc1plus, assembler and linker), so they do not depend on the machine's load.
"""
import os
import sys
import time


def main():
    log, cmd = sys.argv[1], sys.argv[2:]
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(cmd[0], cmd)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    made = cmd[-1]
    for i, arg in enumerate(cmd[:-1]):
        if arg == "-o":
            made = cmd[i + 1]
    with open(log, "a") as out:
        out.write(f"{usage.ru_utime:.3f} {usage.ru_stime:.3f} {wall:.3f} {made}\n")
    sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 1)


if __name__ == "__main__":
    main()
