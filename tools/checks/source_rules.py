#!/usr/bin/env python3
"""Rules of the application's source tree, run by ctest (tst_source_rules).

  layout    app/ holds only the library's entry besides its folders; each folder's sources.cmake names only
            files of that folder (and shared assets); no two folders include each other, directly or round
            a loop.
  directions
            a folder includes only the folders DIRECTIONS lets it use: the shared layers below the shell, the
            shell (the root that makes the services) above them, the domains on top. The classes QML drives
            (SCREEN_STATE: `*_state.*`, `*_states.*`, the marks screens' base, the start-up gate) are stricter:
            they include no face/ header (the face work goes through a service of their domain) and from
            storage/ only the storage root `storage/local_storage.h`. SCREEN_STATE_ALLOWANCE names the includes
            still waiting for their move, each with its reason; the list only shrinks. A broken
            direction names the file, the include and the rule. The scan first checks itself on a table of
            cases (DIRECTION_CASES).
  clock     nothing in app/ reads the system clock but the device clock and the monotonic clock
            (platform/device_clock.*, platform/monotonic_clock.*): every "now" goes through them, so that
            a test's clock (the root's Clocks, handed on) and PELWICK_CLOCK_OFFSET_MS move all of it. Measuring a duration (QElapsedTimer) is
            not a clock reading.

  co_await  g++ 12 miscompiles two forms into a use-after-free, so neither may appear in a .cpp or .h of app/
            (comments do not count):
              1. `co_return` with a `co_await` in the same statement (`co_return co_await task();`): await into a
                 local, then `co_return` the local.
              2. an awaited expression that builds a temporary, anywhere between `co_await` and the end of the
                 awaited call (its receiver and its arguments): a string literal `"..."`, a `+` (concatenation,
                 or any sum), `.arg(`, a lambda `[...](` / `[...]{`, or a constructed object, that is an
                 UpperCamel name followed by `(` or `{` (`QStringLiteral(`, `QString(`, `QLatin1String(`,
                 `UserPreferences().softLogout()`, `Headers{}`).
            The fix is the same for both: build the strings and objects in locals, start the task into a local
            (`auto reading = securityGet(key);`), then `co_await reading;`. Plain names, member calls on
            existing objects, `std::move(x)` and calls such as `co_await repo.send(std::move(call))` pass.
  json      JSON text is parsed in app/ only where its nesting is checked first: parseJson (models/decode.*),
            the local files (storage/local_stores.cpp) and the log's masking (api/http_client.cpp). Anything
            else, a JSON text held in a field among them, goes through parseJson and its depth limit: the
            parser, a copy and the destructor of a value recurse once per level.

  text      every Text and Label of the QML in app/ names its textFormat. The default (AutoText) renders a
            value that looks like markup as rich text and loads the pictures it names; a name, an address or a
            message from the server or the user is shown as Text.PlainText, and only texts the program builds
            itself may use Text.StyledText. Controls that show such a value (switch, radio and check rows, list
            choices) take shell/widgets/ControlText.qml as their content.

  globals   the program's objects are made by its root (AppRuntime::start with the entry, app/main.cpp) once
            per engine and handed to whoever needs them: no class of app/ has an `instance()`, no variable at
            namespace scope (a static data member among them) can change, and no function keeps a static
            object, but for the constants listed with their reasons in CACHED_STATICS (a constexpr one needs
            no line). Nothing of app/ is process-wide. The engine, the host program and the plug-ins
            (engine/, host/, plugins/) keep the same rule: state belongs to its object (the engine, the
            messenger, the window, the plug-in). What the platform itself keeps once per process (a loaded
            library that must stay, a window class registered once, the UI thread's queue) is named with its
            reason in PROCESS_WIDE and says so in a comment on the line above it. The scan (process_wide.py)
            checks itself first on a table of cases (GLOBAL_CASES).

  waits     a test waits for what it waits for (QTRY_*, qWaitFor, a signal spy) or for a time that takes the
            time scale (tests/support/test_time.h scaledMs: the sanitizer build runs four times slower). A
            constant wait of RAW_WAIT_MS or more (QTest::qWait, QTest::qSleep, QThread::msleep and sleep,
            std::this_thread::sleep_for) in a test (tests/**/tst_*.cpp) or its support (tests/support/ and
            the areas' tests/**/*_support.h) skips the scale: a settle before a click is too short there, and
            a quiet time before asserting that nothing happened proves less. Shorter constant waits are the
            polling steps of loops whose bound is scaled, and pass. The screenshot tools
            (tests/<area>/<area>_screens.cpp, run by hand for pictures, never by ctest) are not tests and keep
            their pauses. The scan checks itself first on a table of cases (WAIT_CASES) and on a table of the
            files it reads (WAIT_FILE_CASES).

Prints one line per broken rule and exits 1 when any is broken. The co_await scan first checks itself on a
table of cases (COROUTINE_CASES).
"""
import os
import re
import sys

from process_wide import process_wide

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


# The native side the globals rule reads besides app/.
NATIVE_TREES = ('engine', 'host', 'plugins')


def global_sources():
    """(its name in the globals rule's lists, its path from the repository's root, the file) of each source
    the rule reads: a file of app/ is named by its path in app/, one of the native side by its path from the
    root."""
    for rel, path in app_sources():
        yield rel, 'app/' + rel, path
    for tree in NATIVE_TREES:
        for dirpath, _, names in os.walk(os.path.join(ROOT, tree)):
            for name in names:
                if name.endswith(('.cpp', '.h')):
                    path = os.path.join(dirpath, name)
                    rel = os.path.relpath(path, ROOT).replace(os.sep, '/')
                    yield rel, rel, path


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


# ---- directions between folders

# What each folder of app/ may include besides its own files. The shared layers sit below the shell; the shell
# is the root that makes their services for an engine; the domains sit on top and use one another only along
# the edges named here. The library's entry (app/main.cpp) builds the whole program and may use every folder.
_BELOW_SHELL = {'platform', 'common', 'models', 'storage', 'api', 'face', 'map', 'state'}
_BELOW_DOMAINS = {'platform', 'common', 'models', 'storage', 'api', 'state', 'shell'}
DIRECTIONS = {
    'platform': set(),
    'common': {'platform'},
    'models': {'platform'},
    'storage': {'platform', 'common', 'models'},
    'api': {'platform', 'common', 'models', 'storage'},
    'face': {'platform', 'common', 'models', 'storage'},
    'map': {'platform', 'common', 'models', 'storage'},
    # The holders the screens observe: they keep what a pass or a screen hands them and call no server.
    'state': {'platform', 'common', 'models', 'storage'},
    'shell': _BELOW_SHELL,
    'signin': _BELOW_DOMAINS,
    'marks': _BELOW_DOMAINS | {'face', 'map'},
    'demands': _BELOW_DOMAINS | {'map'},
    'calendar': _BELOW_DOMAINS | {'demands'},
    'profile': _BELOW_DOMAINS | {'face', 'marks'},
    'dashboard': _BELOW_DOMAINS | {'marks', 'profile', 'signin'},
}

# The classes QML drives: the screens' states of the shell and the domains (the start-up gate by its own name).
SCREEN_FOLDERS = {'shell', 'signin', 'marks', 'demands', 'calendar', 'profile', 'dashboard'}
SCREEN_STATE = re.compile(r'(?:_states?|_screen_base)\.(?:h|cpp)$')
SCREEN_STATE_FILES = {'shell/home_widget.h', 'shell/home_widget.cpp'}
STORAGE_ROOT = 'storage/local_storage.h'

# Includes of screen states still waiting for their move: file -> (the includes it may keep, why).
SCREEN_STATE_ALLOWANCE = {}


def is_screen_state(rel):
    return folder_of(rel) in SCREEN_FOLDERS and (rel in SCREEN_STATE_FILES or bool(SCREEN_STATE.search(rel)))


def direction_problem(rel, inc, folders):
    """Why app/<rel> may not include "<inc>", or None. `folders` are the folders of app/."""
    src, dst = folder_of(rel), folder_of(inc)
    if not src or src not in DIRECTIONS or not dst or dst == src or dst not in folders:
        return None  # the entry, a folder without a row (reported once), its own folder, not a header of app/
    if dst not in DIRECTIONS[src]:
        return '%s/ may use only %s (DIRECTIONS)' % (src, ', '.join(sorted(DIRECTIONS[src])) or 'itself')
    if is_screen_state(rel):
        if dst == 'face':
            return 'a screen state reaches the face services through a service of its domain'
        if dst == 'storage' and inc != STORAGE_ROOT:
            return 'a screen state takes from storage/ only the storage root ' + STORAGE_ROOT
    return None


# The scan's own cases, checked before the tree: (file, include, broken).
DIRECTION_CASES = [
    ('state/demands_provider.cpp', 'api/api_repo_provider.h', True),
    ('state/demands_provider.cpp', 'models/demand.h', False),
    ('api/api_client.cpp', 'state/auth_state.h', True),
    ('storage/session.cpp', 'api/api_client.h', True),
    ('platform/console.cpp', 'common/ext.h', True),
    ('shell/app_runtime.cpp', 'storage/session.h', False),
    ('shell/app_runtime.cpp', 'marks/mark_queue.h', True),
    ('shell/home_widget.cpp', 'storage/secure_store.h', True),
    ('shell/server_menu_state.cpp', 'storage/local_storage.h', False),
    ('shell/server_menu_state.cpp', 'storage/backend_pathway.h', True),
    ('marks/mark_handler.h', 'face/camera_service.h', False),
    ('marks/mark_queue.h', 'storage/local_stores.h', False),
    ('marks/marks_screen_state.cpp', 'face/face_net_service.h', True),
    ('marks/marks_screen_base.h', 'face/camera_service.h', True),
    ('marks/mark_result_states.cpp', 'storage/local_stores.h', True),
    ('marks/map/reco_map_view_state.cpp', 'storage/local_stores.h', True),
    ('marks/marks_screen_state.cpp', 'marks/mark_camera.h', False),
    ('marks/marks_screen_state.cpp', 'api/api_repo_provider.h', False),
    ('demands/demand_detail_state.cpp', 'storage/local_storage.h', False),
    ('profile/settings_screen_state.cpp', 'storage/session.h', True),
    ('profile/employee_fetchers.cpp', 'face/face_net_service.h', False),
    ('calendar/calendar_screen_state.cpp', 'marks/mark_handler.h', True),
    ('calendar/calendar_screen_state.cpp', 'demands/demand_loader.h', False),
    ('dashboard/dashboard_screen_state.cpp', 'marks/mark_handler.h', False),
    ('demands/demands_screen_state.cpp', 'dashboard/dashboard_screen_state.h', True),
    ('signin/login_screen_state.cpp', 'pelwick/channels.h', False),
    ('main.cpp', 'storage/session.h', False),
]


def check_direction_scanner(problems):
    for rel, inc, broken in DIRECTION_CASES:
        if bool(direction_problem(rel, inc, set(DIRECTIONS))) != broken:
            problems.append('source_rules.py: the directions scan %s %s including "%s"'
                            % ('misses' if broken else 'flags', rel, inc))


def check_directions(problems):
    folders = {d for d in os.listdir(APP) if os.path.isdir(os.path.join(APP, d))}
    for folder in sorted(folders - set(DIRECTIONS)):
        if any(name.endswith(('.cpp', '.h')) for _, _, names in os.walk(os.path.join(APP, folder)) for name in names):
            problems.append('app/%s/ has no row in DIRECTIONS (tools/checks/source_rules.py): name the folders it '
                            'may use' % folder)
    used = {rel: set() for rel in SCREEN_STATE_ALLOWANCE}
    for rel, path in sorted(app_sources()):
        allowed = SCREEN_STATE_ALLOWANCE.get(rel, (set(), ''))[0]
        for inc in INCLUDE.findall(COMMENTS.sub('', open(path, encoding='utf-8').read())):
            why = direction_problem(rel, inc, folders)
            if not why:
                continue
            if inc in allowed:
                used[rel].add(inc)
                continue
            problems.append('app/%s includes "%s": %s' % (rel, inc, why))
    for rel, (includes, _) in SCREEN_STATE_ALLOWANCE.items():
        for inc in sorted(includes - used[rel]):
            problems.append('tools/checks/source_rules.py: SCREEN_STATE_ALLOWANCE still allows "%s" in app/%s, '
                            'which no longer includes it: take it off the list' % (inc, rel))


# ---- co_await forms that g++ 12 miscompiles

IDENT = re.compile(r'[A-Za-z0-9_]')
CO_RETURN_AWAIT = re.compile(r'\bco_return\b[^;]*?\bco_await\b')
CO_AWAIT = re.compile(r'\bco_await\b')
TEMPORARIES = [
    (re.compile(r'"'), 'a string literal'),
    (re.compile(r'\.arg\s*\('), '.arg()'),
    (re.compile(r'(?<![+])\+(?![+=])'), 'a + expression'),
    (re.compile(r'\[[^\[\]]*\]\s*(?:\(|\{|mutable\b)'), 'a lambda'),
    (re.compile(r'(?<![\w.>:])(?:\w+::)*([A-Z]\w*[a-z]\w*)\s*(?:<[^<>;]*>)?\s*[({]'), 'a constructed %s'),
]


def _literal_end(text, i):
    """The index just past the string or character literal that opens at text[i]."""
    quote, j, n = text[i], i + 1, len(text)
    while j < n and text[j] != quote and text[j] != '\n':
        j += 2 if text[j] == '\\' else 1
    return j + 1


_COMMENT_OR_LITERAL = re.compile(r'//|/\*|["\']')


def blank_comments(text):
    """The text with comments replaced by spaces (newlines kept); string and character literals stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        m = _COMMENT_OR_LITERAL.search(text, i)
        if not m:
            out.append(text[i:])
            break
        out.append(text[i:m.start()])
        i = m.start()
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
        else:
            k = i
            while k > 0 and IDENT.match(text[k - 1]):
                k -= 1
            prefix = text[k:i]
            if c == "'" and prefix[:1].isdigit():  # a digit separator, as in 82'800'000
                j = i + 1
            elif c == '"' and prefix.endswith('R'):  # a raw string R"delim( ... )delim"
                paren = text.find('(', i)
                end = text.find(')' + text[i + 1:paren] + '"', paren) if paren >= 0 else -1
                j = n if end < 0 else end + paren - i + 1
            else:
                j = _literal_end(text, i)
            out.append(text[i:j])
            i = j
            continue
        out.append(re.sub(r'[^\n]', ' ', text[i:j]))
        i = j
    return ''.join(out)


def awaited_operand(text, start):
    """The expression awaited by a co_await whose keyword ends at start: names, ::, ., ->, template arguments
    and bracketed groups, up to the first character that is none of them. Whitespace counts only inside
    brackets or before a . -> ( that continues the expression on."""
    n = len(text)
    i = start
    while i < n and text[i].isspace():
        i += 1
    begin = i
    closing = {'(': ')', '[': ']', '{': '}'}
    stack = []
    while i < n:
        c = text[i]
        if stack:
            if c in '"\'':
                i = _literal_end(text, i)
                continue
            if c in closing:
                stack.append(closing[c])
            elif c == stack[-1]:
                stack.pop()
            i += 1
        elif IDENT.match(c) or c == '.':
            i += 1
        elif text.startswith('::', i) or text.startswith('->', i):
            i += 2
        elif c == '<' and i > begin and IDENT.match(text[i - 1]):  # template arguments: QCoro::Task<T>
            level = 0
            while i < n:
                level += text[i] == '<'
                level -= text[i] == '>'
                i += 1
                if level == 0:
                    break
        elif c in closing:
            stack.append(closing[c])
            i += 1
        elif c.isspace():
            j = i
            while j < n and text[j].isspace():
                j += 1
            if j < n and (text[j] in '.(' or text.startswith('->', j)):
                i = j
            else:
                break
        else:
            break
    return text[begin:i]


def coroutine_problems(text):
    """(line, message) for each miscompiled co_await form in the source text."""
    text = blank_comments(text)
    found = []
    for m in CO_RETURN_AWAIT.finditer(text):
        found.append((text.count('\n', 0, m.start()) + 1,
                      'co_return co_await: await into a local first, then co_return the local'))
    for m in CO_AWAIT.finditer(text):
        operand = awaited_operand(text, m.end())
        for pattern, what in TEMPORARIES:
            hit = pattern.search(operand)
            if hit:
                what = what % hit.group(1) if '%s' in what else what
                found.append((text.count('\n', 0, m.start()) + 1,
                              'co_await %s builds a temporary (%s): start the task into a local first'
                              % (operand.split('\n')[0].strip(), what)))
                break
    return sorted(set(found))


# The scanner's own cases, checked before the tree: (source, flagged).
COROUTINE_CASES = [
    ('co_return co_await securityGet(key);', True),
    ('co_return\n    co_await reading;', True),
    ('co_await securitySet(QStringLiteral("pi"), value);', True),
    ('co_await securitySet(key, "");', True),
    ('co_await securitySet(key, QString());', True),
    ('co_await securitySet(key, prefix + value);', True),
    ('co_await send(QStringLiteral("%1").arg(n));', True),
    ('co_await run([this] { go(); });', True),
    ('co_await UserPreferences().softLogout();', True),
    ('co_await fetch(url, RawHeaders{}, false);', True),
    ('co_await client\n        .send(QLatin1String("x"));', True),
    ('co_await reading;', False),
    ('co_await std::move(finished);', False),
    ('const bool ok = co_await securitySet(key, value);', False),
    ('co_await Session::instance().hardLogout(std::move(steps));', False),
    ('co_await qCoro(reply, &QNetworkReply::finished);', False),
    ('co_await client->send(std::move(call)); log(QStringLiteral("sent") + n);', False),
    ('if (!co_await ready(a)) fail("a" + b);', False),
    ('// co_return co_await reading;\nco_await reading;', False),
    ('/* co_await f("x"); */ const qint64 t = 82\'800\'000;', False),
    ('co_return value; co_await reading;', False),
]


def check_scanner(problems):
    for source, flagged in COROUTINE_CASES:
        if bool(coroutine_problems(source)) != flagged:
            problems.append('source_rules.py: the co_await scan %s %r' % ('misses' if flagged else 'flags', source))


def check_coroutines(problems):
    for rel, path in sorted(app_sources()):
        for line, message in coroutine_problems(open(path, encoding='utf-8').read()):
            problems.append('app/%s:%d: %s' % (rel, line, message))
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


# `Text {` or `Label {` opening an element (not `TextField {`, `Text.PlainText`, `BadgeLabel {`).
TEXT_ELEMENT = re.compile(r'(?<![\w.])(Text|Label)\s*\{')


def element_body(code, brace):
    """The text between the brace at `brace` and its match (texts and comments already blanked)."""
    depth = 0
    for i in range(brace, len(code)):
        if code[i] == '{':
            depth += 1
        elif code[i] == '}':
            depth -= 1
            if depth == 0:
                return code[brace + 1:i]
    return code[brace + 1:]


def names_text_format(body):
    """True when the element itself (not a child) binds textFormat."""
    depth = 0
    for match in re.finditer(r'[{}]|(?<![\w.])textFormat\s*:', body):
        token = match.group(0)
        if token == '{':
            depth += 1
        elif token == '}':
            depth -= 1
        elif depth == 0:
            return True
    return False


def check_text_format(problems):
    for dirpath, _, names in os.walk(APP):
        for name in sorted(names):
            if not name.endswith('.qml'):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, APP).replace(os.sep, '/')
            text = open(path, encoding='utf-8').read()
            code = COMMENTS.sub(lambda m: '\n' * m.group(0).count('\n'), text)
            code = STRINGS.sub('""', code)
            for match in TEXT_ELEMENT.finditer(code):
                if not names_text_format(element_body(code, match.end() - 1)):
                    line = code.count('\n', 0, match.start()) + 1
                    problems.append('app/%s:%d: a %s without textFormat (Text.PlainText for a value from the '
                                    'server or the user)' % (rel, line, match.group(1)))

JSON_PARSE_FILES = {'models/decode.h', 'models/decode.cpp', 'storage/local_stores.cpp', 'api/http_client.cpp'}
JSON_PARSE = re.compile(r'\b(?:Json|json|ordered_json|nlohmann\s*::\s*\w+)\s*::\s*(?:parse|accept|from_\w+)\s*\('
                        r'|\bQJsonDocument\s*::\s*fromJson\b')


def check_json(problems):
    for rel, path in sorted(app_sources()):
        if rel in JSON_PARSE_FILES:
            continue
        code = COMMENTS.sub(lambda m: '\n' * m.group(0).count('\n'), open(path, encoding='utf-8').read())
        code = STRINGS.sub('""', code)
        for match in JSON_PARSE.finditer(code):
            line = code.count('\n', 0, match.start()) + 1
            problems.append('app/%s:%d parses JSON without the depth limit (%s): use parseJson (models/decode.h)'
                            % (rel, line, match.group(0).strip()))


INSTANCE_DECL = re.compile(r'\bstatic\s+[\w:<>]+\s*[&*]\s*(_?instance)\s*\(')

# The constant statics of functions: each is built at its first use and then only read, a value that is the
# same for every engine of the process. A constexpr one needs no line here; any other static object in a
# function, and any variable at namespace scope that can change, breaks the rule (but for PROCESS_WIDE). A
# file of app/ is named by its path in app/, one of the engine, the host or the plug-ins by its path from the
# root.
CACHED_STATICS = {
    ('face/anchors.cpp', 'anchors'): "the detector's anchor grid, fixed by the model's shape",
    ('face/short_range_detector.cpp', 'anchors'): "the short-range detector's anchors, fixed by its shape",
    ('face/image_utils.cpp', 'tables'): 'the YUV conversion tables, worked out from constants',
    ('platform/platform.cpp', 'platform'): 'PELWICK_RUN_AS, read once: a fact of the process\'s start',
    ('platform/device_clock.cpp', 'offset'): 'the clock settings, read once: a fact of the process\'s start',
    ('marks/mark_result_states.cpp', 'toasts'): 'a constant table: biometric error code to text key',
    ('marks/marks_screen_state.cpp', 'toasts'): 'a constant table: biometric error code to text key',
    ('marks/qr_capture.cpp', 'canonical'): 'a compiled pattern of a constant text',
    ('profile/document_barcodes.cpp', 'list'): 'a constant table of the barcode formats',
    ('profile/document_barcodes.cpp', 'encode'): "zxing's writer, of a module opened once and kept",
    ('api/http_date.cpp', 'names'): 'a constant table of month names',
    ('api/http_client.cpp', 'secret'): 'a constant list of the headers the log masks',
    ('api/http_client.cpp', 'shape'): 'a compiled pattern of a constant text',
    ('common/ext.cpp', 'keys'): 'a constant table of the months\' text keys',
    ('common/locale_table.cpp', 'table'): 'the string table, built from the constant rows',
    ('shell/navigator.cpp', 'table'): 'the constant route table',
    ('models/demand_messages.cpp', 'kNoResources'): 'an empty JSON object to read through',
    ('models/dates.cpp', 'ru'): 'the Russian locale, a constant',
    ('models/mark.cpp', 'names'): 'a constant list of the attributes a marks request asks for',
    ('storage/user_preferences.cpp', 'keys'): 'a constant list of the preferences that belong to the user',
    ('storage/backend_pathway.cpp', 'read'): 'the extra CA added once to Qt\'s own per-process TLS defaults',
    ('state/demands_provider.cpp', 'empty'): 'the one empty demand list, shared read-only',
    ('calendar/calendar_appointments.cpp', 'markText'): 'a text of the fixed string table',
    ('calendar/calendar_appointments.cpp', 'vacationText'): 'a text of the fixed string table',
    ('calendar/calendar_view_state.cpp', 'ru'): 'the Russian locale, a constant',
    ('host/plugin_registrant.cpp', 'plugins'): 'the constant table of the plug-ins\' entries',
    ('host/main_window.cpp', 'type'): 'the density change\'s event type, which Qt registers once per process',
    ('plugins/barcode_reader/barcode_reader_plugin.cpp', 'decode'):
        "zxing's reader, of a module opened once and kept",
    ('plugins/camera/camera_plugin.cpp', 'module'):
        "the system cameras' module, opened once and kept: cameras made by it may outlive their messenger",
}

# What the platform itself keeps once per process, kept process-wide on purpose, each with its reason (named
# as in CACHED_STATICS). Its declaration says so in a comment on the line above it.
PROCESS_WIDE = {
    ('host/main_window.cpp', 'g_windowClass'):
        'the window class, registered once per process and shared by the window objects, which hold it',
    ('host/qt_message_pump.cpp', 'g_quitPosted'):
        "the UI thread's queue: any thread posts the quit message, the pump of the UI thread takes it",
    ('host/qt_message_pump.cpp', 'g_quitCode'): 'the exit code of that quit message',
}

# The scan's own cases, checked before the tree: (source, flagged: it keeps something that can change for the
# process's life).
GLOBAL_CASES = [
    ('namespace {\nstd::optional<QLocale> _pluralOverride;\n}', True),
    ('int counter = 0;', True),
    ('QString g_name;', True),
    ('namespace a { namespace { QHash<QString, int> cache{}; } }', True),
    ('const char* kName = "x";', True),
    ('const char* kNames[] = {"a", "b"};', True),
    ('QObject holder(nullptr);', True),
    ('static int calls = 0;', True),
    ('QString Table::last;', True),
    ('struct Table {\n  public:\n    static inline QString last;\n};', True),
    ('Q_GLOBAL_STATIC(Registry, registry)', True),
    ('Table& Table::of() {\n    static Table russian(QStringLiteral("ru"));\n    return russian;\n}', True),
    ('void f() { static QHash<QString, int> cache; }', True),
    ('void f() {\n    static QNetworkAccessManager\n        manager;\n}', True),
    ('void f() { if (x) { return; } static int calls = 0; }', True),
    ('void f() { static auto answer = [] { return 1; }(); }', True),
    ('void f() { static const char* names[] = {"a"}; }', True),
    ('void f() { thread_local int depth = 0; }', True),
    ('struct S { void f() { static QString last; } };', True),
    ('void f() { auto g = [] { static int n = 0; return ++n; }; }', True),
    ('constexpr int kMax = 3;', False),
    ('const char* const kName = "x";', False),
    ('const QString kTitle = QStringLiteral("x");', False),
    ('inline constexpr const char* MASK = "***";', False),
    ('const Row kRows[] = {\n    {"cancel", "x"},\n};', False),
    ('const std::vector<const char*> kKeys = {"a"};', False),
    ('QString localText(const char* key);\nQLocale pluralLocale();\n'
     'int count(int, std::optional<QDate>);', False),
    ('static QString helper(int n) { return QString::number(n); }\nstatic QString helper(int n);', False),
    ('struct Row { const char* key; QString text; };', False),
    ('class A : public QObject {\n    Q_OBJECT\n    Q_PROPERTY(QString t READ t CONSTANT)\npublic:\n'
     '    static QString blobsDir();\n    static constexpr int kX = 1;\n'
     '    static inline const QString kPage = QStringLiteral("x");\nprivate:\n    QString _t;\n};', False),
    ('void f() { static_cast<void>(x); static constexpr int kGrid[] = {8, 16}; }', False),
    ('void f() { static const QRegularExpression shape(QStringLiteral("x")); }', False),
    ('template <class T>\nconcept Record = requires(const T& t) {\n    { t.x };\n};', False),
    ('enum class Kind { A, B };\nstruct S;\nusing Rows = std::vector<Row>;', False),
    ('Foo::Foo(QObject* parent) : QObject(parent), _x{1}, _y(2) {\n    int z = 0;\n}', False),
    ('// static QHash<int, int> cache;\nconst char* f() { return "static int x;"; }', False),
    ('extern "C" Q_DECL_EXPORT int pelwick_app_main(QQmlEngine* engine) {\n    return 0;\n}', False),
    ('int f(int a = 0) { int b = a; return b; }\nconst auto kF = [](int x) { return x; };', False),
]


def check_globals_scanner(problems):
    for source, flagged in GLOBAL_CASES:
        found = process_wide(source)
        if found is None or any(not constness for _, _, _, constness in found) != flagged:
            problems.append('source_rules.py: the globals scan %s %r'
                            % ('misses' if flagged else 'flags', source))


def check_globals(problems):
    listed = set()
    for rel, shown, path in sorted(global_sources()):
        text = open(path, encoding='utf-8').read()
        lines = text.split('\n')
        if shown.startswith('app/'):
            owner = 'let the root (shell/app_runtime.cpp, main.cpp) make it and hand it on'
        else:
            owner = 'let the object it belongs to (the engine, the messenger, the window, the plug-in) own it'
        code = STRINGS.sub('""', COMMENTS.sub(lambda m: '\n' * m.group(0).count('\n'), text))
        for match in INSTANCE_DECL.finditer(code):
            problems.append('%s:%d: an instance() (%s): %s'
                            % (shown, code.count('\n', 0, match.start()) + 1, match.group(1), owner))
        found = process_wide(text)
        if found is None:
            problems.append('%s: the globals scan cannot follow its blocks (braces that do not pair up)'
                            % shown)
            continue
        for line, where, name, constness in found:
            if (rel, name) in PROCESS_WIDE and not constness:
                listed.add((rel, name))
                if line < 2 or '//' not in lines[line - 2]:
                    problems.append('%s:%d: %s is process-wide (PROCESS_WIDE): say why in a comment on the '
                                    'line above it' % (shown, line, name))
            elif where == 'function' and constness == 'const' and (rel, name) in CACHED_STATICS:
                listed.add((rel, name))
            elif where == 'function' and constness == 'const':
                problems.append('%s:%d: a function-local static (%s) not in CACHED_STATICS '
                                '(tools/checks/source_rules.py): name there why it only caches a value, or %s'
                                % (shown, line, name, owner))
            elif not constness:
                what = 'a function-local static object' if where == 'function' else 'a process-wide variable'
                problems.append('%s:%d: %s that can change (%s): make it a constant (a pointer one too: '
                                '`const char* const`), or %s; only what the platform itself keeps once per '
                                'process goes in PROCESS_WIDE' % (shown, line, what, name, owner))
    for table, entries in (('CACHED_STATICS', CACHED_STATICS), ('PROCESS_WIDE', PROCESS_WIDE)):
        for rel, name in sorted(set(entries) - listed):
            shown = rel if rel.split('/', 1)[0] in NATIVE_TREES else 'app/' + rel
            problems.append('tools/checks/source_rules.py: %s names %s in %s, which is no longer there: take '
                            'it off the list' % (table, name, shown))


# ---- waits of the tests

TESTS = os.path.join(ROOT, 'tests')
RAW_WAIT_MS = 100
# The waits, with the milliseconds one unit of their argument stands for (sleep_for: its duration's own).
WAIT_CALL = re.compile(r'(?<![\w.>])(?:QTest\s*::\s*)?(qWait|qSleep)\s*\('
                       r'|\bQThread\s*::\s*(msleep|sleep)\s*\('
                       r'|\bsleep_for\s*\(')
WAIT_UNIT_MS = {'qWait': 1, 'qSleep': 1, 'msleep': 1, 'sleep': 1000}
DURATION = re.compile(r'(?:std\s*::\s*)?(?:chrono\s*::\s*)?(milliseconds|seconds)\s*[({](.*)[)}]', re.S)
DURATION_LITERAL = re.compile(r'(.*?)(ms|s)', re.S)
CONSTANT = re.compile(r"[0-9\s+\-*/%()']+")


def call_argument(code, opening):
    """The text between the parenthesis at `opening` and its match (texts and comments already blanked)."""
    depth = 0
    for i in range(opening, len(code)):
        depth += code[i] == '('
        depth -= code[i] == ')'
        if depth == 0:
            return code[opening + 1:i]
    return code[opening + 1:]


def constant_value(text):
    """The value of an integer expression of literals only (`500`, `2 * 1'000`), or None."""
    text = re.sub(r'(?<=[0-9])(?:[uU]?[lL]{0,2}|[lL]{1,2}[uU])\b', '', text.strip())
    if not text or not CONSTANT.fullmatch(text) or not re.search(r'[0-9]', text):
        return None
    try:
        return int(eval(text.replace("'", '').replace('/', '//'), {'__builtins__': {}}))
    except (SyntaxError, ArithmeticError, TypeError, ValueError):
        return None


def raw_wait_problems(text):
    """(line, milliseconds, call) for each wait of a constant RAW_WAIT_MS or longer in the source text."""
    code = STRINGS.sub('""', blank_comments(text))
    found = []
    for match in WAIT_CALL.finditer(code):
        argument = call_argument(code, match.end() - 1).strip()
        name = match.group(1) or match.group(2)
        if name:
            value, unit_ms = constant_value(argument), WAIT_UNIT_MS[name]
        else:  # sleep_for(std::chrono::milliseconds(150)) or sleep_for(150ms)
            duration = DURATION.fullmatch(argument)
            amount, unit = (duration.group(2), duration.group(1)) if duration else (argument, '')
            literal = None if duration else DURATION_LITERAL.fullmatch(argument)
            if literal:
                amount, unit = literal.group(1), literal.group(2)
            value = constant_value(amount) if unit else None
            unit_ms = 1 if unit in ('ms', 'milliseconds') else 1000
        ms = None if value is None else value * unit_ms
        if ms is not None and ms >= RAW_WAIT_MS:
            call = ' '.join((match.group(0) + argument + ')').split())
            found.append((code.count('\n', 0, match.start()) + 1, ms, call))
    return found


# The scan's own cases, checked before the tree: (source, flagged).
WAIT_CASES = [
    ('QTest::qWait(500);', True),
    ('QTest::qWait(100);', True),
    ('QTest::qWait(\n    2 * 1\'000);', True),
    ('using namespace QTest;\nqWait(300);', True),
    ('QTest::qSleep(200);', True),
    ('QThread::msleep(250u);', True),
    ('QThread::sleep(1);', True),
    ('std::this_thread::sleep_for(std::chrono::milliseconds(150));', True),
    ('std::this_thread::sleep_for(2s);', True),
    ('QTest::qWait(99);', False),
    ('while (!ready && t.elapsed() < scaledMs(5000)) QTest::qWait(50);', False),
    ('QTest::qWait(scaledMs(400));', False),
    ('QTest::qWait(darnovi::test::scaledMs(2000));', False),
    ('QTest::qWait(DemandChannel::kEventGapMs + scaledMs(300));', False),
    ('QTest::qWait(3 * intervalMs);', False),
    ('QTest::qWait(ToastUtils::kDurationMs / 4);', False),
    ('QVERIFY(QTest::qWaitFor([&] { return done; }, scaledMs(5000)));', False),
    ('std::this_thread::sleep_for(std::chrono::milliseconds(10));', False),
    ('// QTest::qWait(500);\nlog("QTest::qWait(500)");', False),
]


def check_waits_scanner(problems):
    for source, flagged in WAIT_CASES:
        if bool(raw_wait_problems(source)) != flagged:
            problems.append('source_rules.py: the waits scan %s %r' % ('misses' if flagged else 'flags', source))


def is_test_source(rel):
    """Whether the file at `rel` (from the root) is a test (tests/**/tst_*.cpp) or its support: tests/support/
    and the support headers beside an area's tests (tests/**/*_support.h)."""
    parts = rel.split('/')
    if parts[0] != 'tests' or len(parts) < 3:
        return False
    name = parts[-1]
    return ((name.startswith('tst_') and name.endswith('.cpp')) or name.endswith('_support.h')
            or (parts[1] == 'support' and name.endswith(('.cpp', '.h'))))


# Which files the scan reads: (path from the root, read).
WAIT_FILE_CASES = [
    ('tests/marks/tst_marks_walk.cpp', True),
    ('tests/support/walk.h', True),
    ('tests/support/sim_fixture.cpp', True),
    ('tests/marks/capture_test_support.h', True),
    ('tests/face/face_test_support.h', True),
    ('tests/marks/marks_screens.cpp', False),
    ('tests/host/probe_app.cpp', False),
    ('app/api/tst_like.cpp', False),
]


def check_wait_files_scanner(problems):
    for rel, read in WAIT_FILE_CASES:
        if is_test_source(rel) != read:
            problems.append('source_rules.py: the waits scan %s %s' % ('skips' if read else 'reads', rel))


def test_sources():
    """The tests and their support (is_test_source), as (path from the root, path)."""
    for dirpath, _, names in os.walk(TESTS):
        for name in sorted(names):
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, ROOT).replace(os.sep, '/')
            if is_test_source(rel):
                yield rel, path


def check_waits(problems):
    for rel, path in sorted(test_sources()):
        for line, ms, call in raw_wait_problems(open(path, encoding='utf-8').read()):
            problems.append('%s:%d: a wait of %d ms that skips the time scale (%s): wait for the outcome '
                            '(QTRY_*, QTest::qWaitFor) or for scaledMs(%d)' % (rel, line, ms, call, ms))


def main():
    problems = []
    check_layout(problems)
    check_direction_scanner(problems)
    check_directions(problems)
    check_scanner(problems)
    check_coroutines(problems)
    check_clock(problems)
    check_text_format(problems)
    check_json(problems)
    check_globals_scanner(problems)
    check_globals(problems)
    check_waits_scanner(problems)
    check_wait_files_scanner(problems)
    check_waits(problems)
    for p in problems:
        print(p)
    if problems:
        print('%d source rule(s) broken' % len(problems))
        return 1
    print('source rules hold')
    return 0


if __name__ == '__main__':
    sys.exit(main())
