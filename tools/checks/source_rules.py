#!/usr/bin/env python3
"""Rules of the application's source tree, run by ctest (tst_source_rules).

  layout    app/ holds only the library's entry besides its folders; each folder's sources.cmake names only
            files of that folder (and shared assets); no two folders include each other, directly or round
            a loop.
  clock     nothing in app/ reads the system clock but the device clock and the monotonic clock
            (platform/device_clock.*, platform/monotonic_clock.*): every "now" goes through them, so that
            a test clock and PELWICK_CLOCK_OFFSET_MS move all of it. Measuring a duration (QElapsedTimer) is
            not a clock reading.

Prints one line per broken rule and exits 1 when any is broken.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..'))
APP = os.path.join(ROOT, 'app')
ALLOWED_TOP = {'CMakeLists.txt', 'main.cpp'}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def app_sources():
    for dirpath, _, names in os.walk(APP):
        for name in names:
            if name.endswith(('.cpp', '.h')):
                path = os.path.join(dirpath, name)
                yield os.path.relpath(path, APP).replace(os.sep, '/'), path


def folder_of(rel):
    return rel.split('/', 1)[0] if '/' in rel else ''


def check_layout(problems):
    for name in sorted(os.listdir(APP)):
        if os.path.isfile(os.path.join(APP, name)) and name not in ALLOWED_TOP:
            problems.append('app/%s lies loose in app/: it belongs to a folder' % name)

    for folder in sorted(os.listdir(APP)):
        fragment = os.path.join(APP, folder, 'sources.cmake')
        if not os.path.isfile(fragment):
            continue
        text = re.sub(r'#.*', '', open(fragment, encoding='utf-8').read())
        for token in re.findall(r'[\w./${}-]+\.(?:cpp|h|qml|svg|png|json)\b', text):
            token = token.replace('${CMAKE_CURRENT_LIST_DIR}/', folder + '/')
            if token.startswith('assets/'):
                continue
            if not token.startswith(folder + '/') or '..' in token.split('/'):
                problems.append('app/%s/sources.cmake names %s, which is not in its folder' % (folder, token))

    edges = {}
    for rel, path in app_sources():
        src = folder_of(rel)
        if not src:
            continue
        for inc in INCLUDE.findall(open(path, encoding='utf-8').read()):
            dst = folder_of(inc)
            if dst and dst != src and os.path.isdir(os.path.join(APP, dst)):
                edges.setdefault(src, {}).setdefault(dst, rel)
    # Loops: a folder that reaches itself through the include graph.
    for start in sorted(edges):
        stack = [(start, [start])]
        seen = set()
        while stack:
            node, trail = stack.pop()
            for nxt in sorted(edges.get(node, {})):
                if nxt == start:
                    loop = trail + [start]
                    if loop.index(min(loop[:-1])) == 0:  # report each loop once, from its smallest folder
                        hops = ', '.join('%s -> %s (%s)' % (a, b, edges[a][b]) for a, b in zip(loop, loop[1:]))
                        problems.append('folder loop: ' + hops)
                elif nxt not in seen:
                    seen.add(nxt)
                    stack.append((nxt, trail + [nxt]))


CLOCK_FILES = {'platform/device_clock.h', 'platform/device_clock.cpp', 'platform/monotonic_clock.h',
               'platform/monotonic_clock.cpp'}
CLOCK_READS = re.compile(r'\bcurrentMSecsSinceEpoch\b|\bcurrentSecsSinceEpoch\b|\bcurrentDateTime(?:Utc)?\b'
                         r'|\bQDate\s*::\s*currentDate\b|\bQTime\s*::\s*currentTime\b'
                         r'|\bsystem_clock\b|\bhigh_resolution_clock\b|\butc_clock\b'
                         r'|\bgettimeofday\b|\bclock_gettime\b|\bftime\b|\btimespec_get\b'
                         r'|(?:\bstd\s*::\s*|::\s*|(?<![.>:\w]))time\s*\(\s*(?:nullptr|NULL|0|&\s*\w+)?\s*\)')
QML_CLOCK_READS = re.compile(r'\bDate\s*\.\s*now\s*\(|\bnew\s+Date\s*\(\s*\)')
COMMENTS = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
STRINGS = re.compile(r'"(?:\\.|[^"\\\n])*"')


def check_clock(problems):
    for dirpath, _, names in os.walk(APP):
        for name in sorted(names):
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, APP).replace(os.sep, '/')
            if name.endswith(('.cpp', '.h')):
                pattern = CLOCK_READS
            elif name.endswith(('.qml', '.js')):
                pattern = QML_CLOCK_READS
            else:
                continue
            if rel in CLOCK_FILES:
                continue
            text = open(path, encoding='utf-8').read()
            # Comments and texts out, line breaks kept for the line numbers.
            code = COMMENTS.sub(lambda m: '\n' * m.group(0).count('\n'), text)
            code = STRINGS.sub('""', code)
            for match in pattern.finditer(code):
                line = code.count('\n', 0, match.start()) + 1
                problems.append('app/%s:%d reads the system clock (%s): use platform/device_clock.h'
                                % (rel, line, match.group(0).strip()))


def main():
    problems = []
    check_layout(problems)
    check_clock(problems)
    for p in problems:
        print(p)
    if problems:
        print('%d source rule(s) broken' % len(problems))
        return 1
    print('source rules hold')
    return 0


if __name__ == '__main__':
    sys.exit(main())
