#!/usr/bin/env python3
"""Sizes of the program and tool sources: no file over 700 lines, no
function over 80 lines, save the exceptions listed below.

Checked: every *.cc and *.h of the program folders (tests, *_test.cc, are
not program sources). A function runs from the first line of its
declaration (template and attribute lines included) to its closing brace.
Functions are found by a brace scan over the text with its comments,
string and character literals and preprocessor lines blanked: a brace at
namespace or class level opens a function body when what comes before it
ends with the parameter list (and its qualifiers) or with a constructor's
initialiser list; lambdas and blocks inside a body belong to it.

  source_sizes.py [SOURCE_ROOT] [--list [FILE...]]
--list prints every function found with its lines and length, longest
first (to check the scan by hand). SOURCE_ROOT defaults to $ZV_SRC.
"""
import os
import re
import sys

FOLDERS = ["host", "console", "taxdata", "handover", "calc", "launcher",
           "zub2asc", "asc2vep", "tools"]
MAX_FILE_LINES = 700
MAX_FUNCTION_LINES = 80

# Files allowed over MAX_FILE_LINES: path -> why. "to go" marks one that
# is being split and is to leave the list.
FILE_EXCEPTIONS = {
}

# Functions allowed over MAX_FUNCTION_LINES: (path, name) -> why. The name
# is as written at the definition (Class::Name for an out-of-class member).
# Lasting ones are tables or switch statements that list one case per
# documented line; "to go" marks one that is to be split.
FUNCTION_EXCEPTIONS = {
    ("calc/form1calc.cc", "CalcForm1"): "a switch with one case per calculated line",
    ("tools/fixturedict.cc", "BuildVep"): "a table: one entry per dictionary line",
    ("tools/fixturedict.cc", "BuildZub"): "a table: one entry per dictionary line",
    ("tools/fixturerules.cc", "VepRules"): "a table: one rule per calculated line",
}


def blank(text):
    """The text with comments, literals and preprocessor lines replaced by
    spaces (line breaks kept, quotes kept), so that braces can be counted."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(', text[i:i + 24])
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            close = ")" + m.group(1) + '"'
            end = text.find(close, i + m.end())
            end = n if end < 0 else end + len(close)
            out.append('"' + re.sub(r"[^\n]", " ", text[i + 1:end - 1]) + '"')
            i = end
            continue
        if c == "'" and i > 0 and text[i - 1].isalnum():
            # A digit separator (1'000) or the quote after a prefix (u8'x').
            j = i - 1
            while j >= 0 and (text[j].isalnum() or text[j] in "_'."):
                j -= 1
            if text[j + 1].isdigit():
                out.append(c)
                i += 1
                continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + (c if j < n else ""))
            i = j + 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


QUALIFIERS = re.compile(r"(\s*(const|noexcept|override|final|mutable|volatile|&&|&|"
                        r"->\s*[\w:<>,\s*&]+))+$")


def top_level(s):
    """s with everything inside (), [], {} and <> of templates removed."""
    out, depth = [], 0
    for ch in s:
        if ch in "([{":
            if depth == 0:
                out.append(ch)
            depth += 1
        elif ch in ")]}":
            depth = max(0, depth - 1)
            if depth == 0:
                out.append(ch)
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def classify(stmt):
    """What a '{' at namespace or class level opens, from the text of the
    declaration before it: 'scope' (namespace, class), 'function' or
    'other' (an initialiser, an enum)."""
    s = stmt.strip()
    s = re.sub(r"^((public|private|protected)\s*:\s*)+", "", s)
    s = re.sub(r"\[\[[^\]]*\]\]", " ", s).strip()
    if s.count("(") > s.count(")") or s.count("[") > s.count("]"):
        return "other"  # a braced argument, "f({1, 2})"
    top = top_level(s)
    if re.match(r"(inline\s+)?namespace\b", top) or re.fullmatch(r'extern\s*"\s*"', top):
        return "scope"
    head = re.sub(r"^template\s*<.*?>\s*", "", top) if top.startswith("template") else top
    if re.match(r"(typedef\s+)?enum\b", head):
        return "other"
    if re.match(r"(typedef\s+)?(class|struct|union)\b", head) and "(" not in head and "=" not in head:
        return "scope"
    # A constructor's initialiser list: ") :" at the top level.
    m = re.search(r"\)\s*(noexcept\s*)?:(?!:)", top)
    if m:
        # A member initialised with braces, "a_{x}", opens no body.
        return "other" if re.search(r"[\w>]\s*$", s) else "function"
    if QUALIFIERS.sub("", s).endswith(")"):
        return "function"
    return "other"


def function_name(stmt):
    s = re.sub(r"^((public|private|protected)\s*:\s*)+", "", stmt.strip())
    m = re.search(r"([\w:~]*operator\s*(\(\)|[^\s(]+))\s*\(", s)
    if m:
        return re.sub(r"\s+", "", m.group(1))
    top = top_level(re.sub(r"^template\s*<.*?>\s*", "", s, flags=re.S))
    m = re.search(r"([\w:~]+)\s*\(", top)
    if m:
        return m.group(1)
    m = re.search(r"([\w]+)\s*=\s*\[", s)  # a lambda named by its variable
    return m.group(1) if m else "?"


def functions(text):
    """(name, first line, last line) of every function defined in text."""
    code = blank(text)
    found = []
    # Stack of open braces: ('scope'|'function'|'other', start line, name).
    stack = []
    line = 1
    # The declaration read so far at namespace or class level, and the
    # line it began on.
    stmt, stmt_line = [], line
    for ch in code:
        if ch == "\n":
            line += 1
        in_body = any(kind != "scope" for kind, _, _ in stack)
        if in_body:
            if ch == "{":
                stack.append(("other", line, None))
            elif ch == "}":
                kind, start, name = stack.pop()
                if kind == "function":
                    found.append((name, start, line))
                    stmt, stmt_line = [], line
                elif all(k == "scope" for k, _, _ in stack):
                    # The end of an initialiser at namespace or class level:
                    # it belongs to the declaration around it.
                    stmt.append("{}")
            continue
        if ch == "{":
            text_before = "".join(stmt)
            kind = classify(text_before)
            lead = re.match(r"\s*((public|private|protected)\s*:\s*)*", text_before)
            start = stmt_line + text_before[:lead.end()].count("\n")
            if kind == "function":
                stack.append(("function", start, function_name(text_before)))
                stmt, stmt_line = [], line
            elif kind == "scope":
                stack.append(("scope", start, None))
                stmt, stmt_line = [], line
            else:
                stack.append(("other", start, None))
            continue
        if ch == "}":
            if stack:
                stack.pop()
            stmt, stmt_line = [], line
            continue
        if ch == ";":
            stmt, stmt_line = [], line
            continue
        stmt.append(ch)
    return found


def sources(root):
    for folder in FOLDERS:
        d = os.path.join(root, folder)
        if not os.path.isdir(d):
            continue
        for name in sorted(os.listdir(d)):
            if name.endswith((".cc", ".h")) and not name.endswith("_test.cc"):
                yield folder + "/" + name


def main(argv):
    args = [a for a in argv if a != "--list"]
    listing = "--list" in argv
    root = args[0] if args and os.path.isdir(args[0]) else os.environ.get("ZV_SRC", "")
    if args and os.path.isdir(args[0]):
        args = args[1:]
    if not root:
        print("source_sizes.py: give the source folder (or set ZV_SRC)", file=sys.stderr)
        return 2
    files = args if listing and args else list(sources(root))
    if listing:
        rows = []
        for rel in files:
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                for name, a, b in functions(f.read()):
                    rows.append((b - a + 1, rel, name, a, b))
        for length, rel, name, a, b in sorted(rows, reverse=True):
            print(f"{length:5} {rel}:{a}-{b} {name}")
        return 0

    problems, unused = [], []
    seen_files, seen_functions = set(), set()
    for rel in files:
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.count("\n") + (0 if text.endswith("\n") or not text else 1)
        if lines > MAX_FILE_LINES:
            if rel in FILE_EXCEPTIONS:
                seen_files.add(rel)
            else:
                problems.append(f"{rel}: {lines} lines (at most {MAX_FILE_LINES})")
        for name, a, b in functions(text):
            length = b - a + 1
            if length <= MAX_FUNCTION_LINES:
                continue
            if (rel, name) in FUNCTION_EXCEPTIONS:
                seen_functions.add((rel, name))
            else:
                problems.append(f"{rel}:{a}: {name} is {length} lines (at most {MAX_FUNCTION_LINES})")
    unused += [f"{rel}" for rel in FILE_EXCEPTIONS if rel not in seen_files]
    unused += [f"{rel} {name}" for rel, name in FUNCTION_EXCEPTIONS if (rel, name) not in seen_functions]
    for u in unused:
        print(f"note: the exception for {u} is no longer needed; take it out of tests/source_sizes.py")
    if problems:
        for p in problems:
            print("  " + p, file=sys.stderr)
        print(f"FAIL: {len(problems)} source file(s) or function(s) over the size limits "
              "(split them, or list a table or switch in tests/source_sizes.py)", file=sys.stderr)
        return 1
    print(f"source sizes: ok ({len(files)} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
