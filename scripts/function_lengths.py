#!/usr/bin/env python3
"""Lists the longest functions of C++ files, counted from the first line of the
signature to the closing brace. Usage: function_lengths.py [--max N] files...
Exits 1 when a function is longer than N lines."""
import re
import sys


def strip(text):
    """Blanks comments, string and character literals, keeping line breaks."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i)
            j = end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (j + 1 - i))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(path):
    text = strip(open(path, encoding="utf-8").read())
    stack = []  # (kind, start line)
    last_stop = 0
    for i, c in enumerate(text):
        if c in ";":
            last_stop = i + 1
        elif c == "{":
            head = text[last_stop:i]
            line = text.count("\n", 0, i) + 1
            inside_function = any(kind == "function" for kind, _ in stack)
            words = head.split()
            is_function = (not inside_function and ")" in head and
                           not re.match(r"\s*(if|for|while|switch|catch|do|else)\b", head) and
                           "=" not in head.split("(")[0])
            if is_function:
                first = text.count("\n", 0, last_stop) + 1 + (1 if text[last_stop:i].startswith("\n") else 0)
                lead = len(head) - len(head.lstrip())
                first = text.count("\n", 0, last_stop + lead) + 1
                name = re.sub(r"\s+", " ", head.split("(")[0].strip()).split(" ")[-1]
                stack.append(("function", (first, name)))
            else:
                stack.append(("block", line))
            last_stop = i + 1
        elif c == "}":
            kind, info = stack.pop()
            if kind == "function":
                first, name = info
                end = text.count("\n", 0, i) + 1
                yield end - first + 1, name, first
            last_stop = i + 1


def main(args):
    limit = None
    if args[:1] == ["--max"]:
        limit, args = int(args[1]), args[2:]
    found = sorted((length, f"{path}:{first}", name) for path in args for length, name, first in functions(path))
    for length, where, name in found[-10:]:
        print(f"{length:4d}  {where}  {name}")
    too_long = [f for f in found if limit is not None and f[0] > limit]
    for length, where, name in too_long:
        print(f"too long ({length} > {limit}): {where} {name}", file=sys.stderr)
    return 1 if too_long else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
