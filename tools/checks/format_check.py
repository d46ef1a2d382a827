#!/usr/bin/env python3
"""Fails when clang-format, with the project's .clang-format, would change a C++ source of the tree.

Usage: format_check.py [--fix] <source root> [clang-format]
Prints each file that would change and the first lines clang-format reports for it; `--fix` formats them instead.
"""
import os
import shutil
import subprocess
import sys

FOLDERS = ("app", "bench", "engine", "fuzz", "host", "plugins", "sim", "tests", "tools")
SUFFIXES = (".cpp", ".h")


def sources(root):
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SUFFIXES):
                    yield os.path.join(base, name)


def main():
    args = [a for a in sys.argv[1:] if a != "--fix"]
    fix = "--fix" in sys.argv[1:]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), "..", ".."))
    tool = args[1] if len(args) > 1 else shutil.which("clang-format")
    if not tool:
        print("format_check: clang-format is not installed (scripts/setup installs it)")
        return 1
    files = list(sources(root))
    if fix:
        subprocess.run([tool, "-i", "--style=file"] + files, check=True, cwd=root)
        return 0
    changed = []
    for i in range(0, len(files), 64):
        batch = files[i:i + 64]
        out = subprocess.run([tool, "--dry-run", "--style=file"] + batch, cwd=root,
                             capture_output=True, text=True)
        for line in out.stderr.splitlines():
            if ": warning:" in line or ": error:" in line:
                path = line.split(":", 1)[0]
                if path not in changed:
                    changed.append(path)
                    print(line[:300])
    if changed:
        print(f"format_check: {len(changed)} of {len(files)} files differ from clang-format's layout; "
              f"run tools/checks/format_check.py --fix")
        return 1
    print(f"format_check: {len(files)} files as clang-format lays them out")
    return 0


if __name__ == "__main__":
    sys.exit(main())
