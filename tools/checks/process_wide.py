"""Objects that live as long as the process: the scan behind the `globals` rule of source_rules.py.

The program's objects are made by its root once per engine; nothing of app/ is process-wide. This module
finds what would be: every variable at namespace scope (a class's static data member counts) and every static
or thread_local variable inside a function, each with whether it can change. It reads a C++ source as nested
blocks (namespace, class, function, initializer) with comments, texts and preprocessor lines blanked out, so
that a static member function is told from a static object and a declaration that spans lines is seen whole.

A variable is constant when the object itself cannot change: `const` or `constexpr` outside template
arguments, and for a pointer a `const` after its last `*` (`const char* kName` is a pointer that can be moved;
`const char* const kName` cannot).
"""
import re

_IDENT = re.compile(r'[A-Za-z_]\w*')
_MACRO = re.compile(r'(?<![:.>\w])(?:Q_\w+|QML_\w+|QT_\w+|[A-Z][A-Z0-9]*_[A-Z0-9_]+)\b')
_LABEL = r'\b(?:public|protected|private|signals|Q_SIGNALS)\b\s*(?:(?:slots|Q_SLOTS)\b\s*)?:'
_ACCESS = re.compile(_LABEL + '(?!:)')
_ACCESS_END = re.compile(_LABEL + '$')
_QUALIFIERS = re.compile(r'(?:\s*(?:const|volatile|noexcept|override|final|mutable|&&?|->[^{}]*'
                         r'|noexcept\s*\([^()]*\)|requires\b.*))*$')
_BUILTIN = re.compile(r'^(?:void|bool|char|short|int|long|float|double|unsigned|signed|auto|size_t|ssize_t'
                      r'|u?int\d+_t|q(?:u)?int\d+|qsizetype|qreal|uint|uchar|ushort|ulong)$')
_PROCESS_MACROS = re.compile(r'\b(?:Q_GLOBAL_STATIC|Q_GLOBAL_STATIC_WITH_ARGS|Q_APPLICATION_STATIC)'
                             r'\s*\(\s*[^,]*,\s*(\w+)')
_GOES_ON = re.compile(r'\s*[();,.\-\[]')
_SPECIAL = re.compile(r'[{};:]')
_FIRST = re.compile(r'\s*')


# What the scan does not read: preprocessor lines (with their continuations), comments, texts and characters.
_SKIPPED = re.compile(r"""
    ^[ \t]*\#(?:\\\n|[^\n])*
  | //[^\n]*
  | /\*.*?(?:\*/|\Z)
  | \b(?:u8|u|U|L)?R"(?P<delim>[^(\s"\\]*)\(.*?\)(?P=delim)"
  | (?:\b(?:u8|u|U|L))?"(?:\\.|[^"\\\n])*"?
  | (?:(?<!\w)|(?<=\bu)|(?<=\bU)|(?<=\bL)|(?<=\bu8))'(?:\\.|[^'\\\n])*'?
""", re.M | re.S | re.X)


def _blanked(match):
    text = match.group(0)
    spaces = re.sub(r'[^\n]', ' ', text)
    if text[0] in '/# \t' or len(spaces) < 2:
        return spaces
    quote = '"' if '"' in text else "'"
    return spaces[:-2] + quote * 2  # a text or a character: an empty one in its place


def blank(text):
    """Comments, string and character literals and preprocessor lines replaced by spaces (line breaks kept);
    a text or a character leaves two quotes at its end."""
    return _SKIPPED.sub(_blanked, text)


def _top_level(text, chars):
    """Indexes of the characters of `chars` in text outside (), [], {} and template arguments."""
    found, depth, angle = [], 0, 0
    for i, c in enumerate(text):
        if depth == 0 and angle == 0 and c in chars:
            found.append(i)
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
        elif depth == 0 and c == '<' and i > 0 and (text[i - 1].isalnum() or text[i - 1] == '_') \
                and not text[:i].endswith('operator'):
            angle += 1
        elif depth == 0 and c == '>' and angle > 0 and text[i - 1] != '-':
            angle -= 1
    return found


def _last_group_end(text):
    """The index of the last `)` that closes a group opened at the top level, or -1."""
    depth, last = 0, -1
    for i, c in enumerate(text):
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
            if depth == 0 and c == ')':
                last = i
    return last


def _strip_template(head):
    head = head.strip()
    while head.startswith('template'):
        m = re.match(r'template\s*<', head)
        if not m:
            break
        level, i = 1, m.end()
        while i < len(head) and level:
            level += {'<': 1, '>': -1}.get(head[i], 0)
            i += 1
        head = head[i:].strip()
    return head


def _strip_macros(text):
    """Qt's and other all-capital macros with their arguments (Q_OBJECT, Q_PROPERTY(...), QML_ELEMENT)."""
    out, pos = [], 0
    for m in _MACRO.finditer(text):
        if m.start() < pos:
            continue
        out.append(text[pos:m.start()])
        j = m.end()
        k = j
        while k < len(text) and text[k] in ' \t\n':
            k += 1
        if k < len(text) and text[k] == '(':
            level = 0
            while k < len(text):
                level += {'(': 1, ')': -1}.get(text[k], 0)
                k += 1
                if level == 0:
                    break
            j = k
        pos = j
    out.append(text[pos:])
    return ' '.join(''.join(out).split())


def _block_kind(head, outer):
    """What a `{` opens after `head` (the statement so far) inside a block of kind `outer`."""
    if outer == 'function':
        return 'function'  # a block, a lambda's body, an initializer: all of them inside the function
    head = _strip_template(_strip_macros(_ACCESS.sub(' ', head)))
    if re.search(r'\bnamespace\b', head) or re.fullmatch(r'extern\s*""', head):
        return 'namespace'
    close = _last_group_end(head)
    after = head[close + 1:] if close >= 0 else ''
    if head.endswith(']') or re.search(r'\]\s*mutable$', head):
        return 'function'  # a lambda without parameters
    if close >= 0 and (_QUALIFIERS.fullmatch(after) or re.match(r'\s*:(?!:)', after)):
        return 'function'  # a function's body, after its parameters or its constructor's initializers
    if re.search(r'\)\s*:(?!:)', head) and head.endswith('}'):
        return 'function'  # a constructor's body after an initializer in braces
    if re.search(r'\benum\b', head):
        return 'enum'
    if re.search(r'\b(?:class|struct|union)\b', head) and not _top_level(head, '='):
        return 'class'
    return 'initializer'


def _declarator(statement):
    """(name, the text in front of it, what its parentheses hold: None, 'parameters' or 'values') of the first
    declarator of a declaration, or None when the statement declares nothing by a name."""
    stops = _top_level(statement, '={')
    decl = statement[:stops[0]] if stops else statement
    parens = _top_level(decl, '(')
    if parens:
        before = decl[:parens[0]].rstrip()
        if re.search(r'\boperator\b', before) or re.match(r'\(\s*[*&]', decl[parens[0]:]):
            return None  # an operator, a pointer to a function
        m = re.search(r'([A-Za-z_]\w*)$', before)
        if not m or not before[:m.start()].strip():
            return None
        inside = decl[parens[0] + 1:_last_group_end(decl)]
        return m.group(1), before[:m.start()], 'parameters' if _parameters(inside) else 'values'
    decl = re.sub(r'\[[^\]]*\]', '', decl).rstrip()
    m = re.search(r'([A-Za-z_]\w*)$', decl)
    if not m or not decl[:m.start()].strip():
        return None
    return m.group(1), decl[:m.start()], None


def _parameters(inside):
    """True when the text between a declaration's parentheses reads as parameters, not as initial values."""
    inside = inside.strip()
    if inside in ('', 'void'):
        return True
    commas = _top_level(inside, ',')
    for a, b in zip([-1] + commas, commas + [len(inside)]):
        part = inside[a + 1:b]
        part = part[:_top_level(part, '=')[0]].strip() if _top_level(part, '=') else part.strip()
        if '"' in part or "'" in part or re.match(r'[-+\d.!~]', part) or part in ('true', 'false', 'nullptr'):
            return False
        if _top_level(part, '('):
            return False  # a call among the values
        words = _IDENT.findall(re.sub(r'<.*>', '', part))
        if len(words) == 1 and not _BUILTIN.match(words[0]) and not re.search(r'[*&:<]|^[A-Z]', part):
            return False  # a lone lower-case name: a value
    return True


def _constness(front):
    """'constexpr', 'const' or '' (it can change) for the object declared after `front` (its specifiers and
    type)."""
    plain = re.sub(r'<.*>', '<>', front)  # a `const` inside template arguments says nothing of the object
    if re.search(r'\bconstexpr\b', plain):
        return 'constexpr'
    star = plain.rfind('*')
    return 'const' if re.search(r'\bconst\b', plain[star + 1:] if star >= 0 else plain) else ''


def _statement_problem(kind, statement):
    """(name, constness) of the process-wide variable a complete statement of a block of `kind` declares."""
    if kind not in ('namespace', 'class', 'function'):
        return None
    statement = _strip_template(_strip_macros(_ACCESS.sub(' ', statement)))
    if kind == 'function' and not re.match(r'(?:static|thread_local)\b', statement):
        return None
    if kind == 'class' and not re.match(r'(?:(?:inline|constexpr|const)\s+)*(?:static|thread_local)\b',
                                        statement):
        return None
    if re.match(r'(?:using|typedef|friend|static_assert|namespace|concept|extern\s*""\s*$)\b', statement):
        return None
    if '{C}' in statement or '{E}' in statement or re.match(r'(?:class|struct|union|enum)\b[^=({]*$',
                                                              statement):
        return None  # a class or an enumeration, defined or declared
    declared = _declarator(statement)
    if not declared:
        return None
    name, front, parens = declared
    # A static inside a function can only be an object; in a class, parentheses make a member function;
    # at namespace scope they hold either a function's parameters or an object's first values.
    if parens == 'parameters' and kind != 'function' or parens and kind == 'class':
        return None
    return name, _constness(front)


def process_wide(text):
    """(line, where, name, constness) for each process-wide variable of a C++ source, or None when its blocks
    do not add up. where: 'namespace' for a variable at namespace scope or a static data member, 'function'
    for a static (or thread_local) object inside a function; constness: 'constexpr', 'const' or ''."""
    code = blank(text)
    found = []
    for m in _PROCESS_MACROS.finditer(code):
        found.append((code.count('\n', 0, m.start()) + 1, 'namespace', m.group(1), ''))
    stack = [['namespace', [], 0]]  # per open block: its kind, its current statement's text, where it starts

    def close(frame, text, start):
        problem = _statement_problem(frame[0], ' '.join(text.split()))
        if problem:
            where = 'function' if frame[0] == 'function' else 'namespace'
            found.append((code.count('\n', 0, _FIRST.match(code, start).end()) + 1, where) + problem)

    def restart(frame, at):
        frame[1], frame[2] = [], at

    pos = 0
    for m in _SPECIAL.finditer(code):
        i, c = m.start(), m.group(0)
        frame = stack[-1]
        frame[1].append(code[pos:i])
        pos = i + 1
        if c == '{':
            head = ''.join(frame[1])
            kind = _block_kind(head, frame[0])
            if frame[0] == 'function' and re.match(r'\s*(?:static|thread_local)\b', head):
                # A static with an initializer in braces: seen now, the rest of its statement not at all.
                close(frame, head, frame[2])
                frame[1] = ['@']
            frame[1].append({'class': '{C}', 'enum': '{E}'}.get(kind, '{}'))
            stack.append([kind, [], i + 1])
        elif c == '}':
            if len(stack) == 1:
                return None
            done = stack.pop()
            close(done, ''.join(done[1]), done[2])
            # A namespace, a function's body or a block ends its statement unless the code goes on with it (a
            # lambda called, a declarator after it).
            if done[0] in ('namespace', 'function') and not _GOES_ON.match(code, i + 1):
                restart(stack[-1], i + 1)
        elif c == ';':
            close(frame, ''.join(frame[1]), frame[2])
            restart(frame, i + 1)
        elif frame[0] == 'class' and _ACCESS_END.search(''.join(frame[1]) + ':'):
            restart(frame, i + 1)
        else:
            frame[1].append(c)
    if len(stack) != 1:
        return None
    return sorted(set(found))
