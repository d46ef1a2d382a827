#!/usr/bin/env python3
"""The sanitizer preset's configure stops at once when the deps folder lacks a file the tests read, with a
sentence that names the missing files and says to run scripts/setup first; the fuzz preset's, which builds no
test, needs nothing from it and warns of nothing (ctest tst_deps_required).

Configures `--preset asan` into throwaway build folders against made-up deps folders: an empty one (every file
named), and one that lacks only the simulator's server key (that file named, no other); then `--preset fuzz`
against an empty one.

usage: deps_required.py <source dir> <cmake>
"""
import os
import subprocess
import sys
import tempfile

# What scripts/setup puts into the deps folder (PELWICK_DEPS_FILES in CMakeLists.txt).
FILES = ['certs/ca.pem', 'certs/server.pem', 'certs/server.key', 'blobs/libtensorflowlite_c.so',
         'models/MobileFaceNet.tflite', 'models/face_detection_short_range.tflite', 'images/astronaut.png',
         'images/brick.png']
SENTENCE = 'run scripts/setup first'


def configure(source, cmake, present, preset='asan'):
    with tempfile.TemporaryDirectory() as tmp:
        deps = os.path.join(tmp, 'deps')
        os.makedirs(deps)
        for name in present:
            path = os.path.join(deps, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, 'wb').close()
        run = subprocess.run([cmake, '--preset', preset, '-B', os.path.join(tmp, 'build'),
                              '-DPELWICK_DEPS_DIR=' + deps], cwd=source, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=300)
        return run.returncode, ' '.join(run.stdout.split())


def main():
    source, cmake = sys.argv[1], sys.argv[2]
    problems = []
    for missing in (FILES, ['certs/server.key']):
        code, output = configure(source, cmake, [f for f in FILES if f not in missing])
        case = 'deps lacking %s' % ', '.join(missing)
        if code == 0:
            problems.append('%s: the asan configure went through' % case)
            continue
        if SENTENCE not in output:
            problems.append('%s: the configure did not say "%s":\n%s' % (case, SENTENCE, output[-2000:]))
        for name in FILES:
            if (name in missing) != (name in output):
                problems.append('%s: the message %s %s' % (case, 'omits' if name in missing else 'names', name))
    code, output = configure(source, cmake, [], 'fuzz')
    warning = output.find('Warning')
    if code != 0 or warning >= 0:
        problems.append('deps lacking everything: the fuzz configure %s:\n%s'
                        % ('failed' if code else 'warned', output[max(0, warning - 6):][:1000] if warning >= 0
                           else output[-2000:]))
    for p in problems:
        print(p)
    print('%d problem(s)' % len(problems) if problems else
          'the asan configure stops and says why; the fuzz configure needs nothing from the deps folder')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
