#!/usr/bin/env python3
"""The application library's functions that run while the program starts, in the library's own order: the
names of the code sections (one per function, -ffunction-sections) the link places before the rest of the
code, so that start-up code shares the fewest pages.

Usage: startup_order.py LIBRARY CALLGRIND_OUT... > tools/startup-order/startup.order
The callgrind outputs come from runs with --demangle=no (tools/startup-order/run)."""
import re
import subprocess
import sys


def executed(path, library):
    names = set()
    objects, functions, current = {}, {}, None
    pattern = re.compile(r'^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$')
    with open(path, errors='replace') as f:
        for line in f:
            m = pattern.match(line.rstrip('\n'))
            if not m:
                continue
            kind, ident, name = m.groups()
            table = objects if kind.endswith('ob') else functions
            if name:
                table[ident] = name
            if kind == 'ob':
                current = objects.get(ident, '')
            elif kind == 'fn' and current.endswith(library):
                names.add(functions[ident])
    return names


def section_names(symbol):
    """The function's own name and the names its code's section may go by: a complete-object constructor or
    destructor (C1/D1) is an alias in its base-object twin's (C2/D2) section, and a this-adjusting thunk sits
    in its target's section."""
    names = [symbol]
    for one, two in (('C1E', 'C2E'), ('D1E', 'D2E')):
        if one in symbol:
            names.append(symbol.replace(one, two))
    target = re.sub(r'^_ZT(?:h[n]?\d+_|v[n]?\d+_n\d+_)', '_Z', symbol)
    if target != symbol:
        names.append(target)
    return names


def main():
    library, outputs = sys.argv[1], sys.argv[2:]
    wanted = set()
    for out in outputs:
        wanted |= executed(out, library.rsplit('/', 1)[-1])
    # The library's functions by address, so the order within the start-up group stays the link's own.
    symbols = subprocess.run(['nm', '--defined-only', library], capture_output=True, text=True, check=True)
    ordered = []
    for line in symbols.stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in 'tTwW' and parts[2] in wanted:
            ordered.append((int(parts[0], 16), parts[2]))
    seen = set()
    for _, symbol in sorted(ordered):
        for name in section_names(symbol):
            if name not in seen:
                seen.add(name)
                print(name)


if __name__ == '__main__':
    main()
