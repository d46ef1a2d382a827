#!/usr/bin/env python3
"""Rules of the application's source tree, run by ctest (tst_source_rules).

  layout    app/ holds only the library's entry besides its folders; each folder's sources.cmake names only
            files of that folder (and shared assets); no two folders include each other, directly or round
            a loop.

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


def main():
    problems = []
    check_layout(problems)
    for p in problems:
        print(p)
    if problems:
        print('%d source rule(s) broken' % len(problems))
        return 1
    print('source rules hold')
    return 0


if __name__ == '__main__':
    sys.exit(main())
