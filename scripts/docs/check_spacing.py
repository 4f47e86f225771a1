#!/usr/bin/python3
"""Fails on Chinese text that touches Latin text or an inline code span
without a space between them, in the Chinese guides: "的`Declare`" and
"x86-64上" read as a typo, "的 `Declare`" and "x86-64 上" as written.

    check_spacing.py FILE...

Code blocks, link targets and HTML comments are left alone; Chinese
punctuation (，。：（）“” and the like) needs no space on either side.
"""

import re
import sys

HAN = "\u3400-\u4dbf\u4e00-\u9fff"
# A Han character directly beside a Latin letter, a digit or a code span
# (each code span stands for one Latin letter here).
TOUCHING = re.compile(f"[{HAN}][A-Za-z0-9`]|[A-Za-z0-9`][{HAN}]")
CODE_SPAN = re.compile(r"`[^`\n]+`")
LINK_TARGET = re.compile(r"\]\([^)\s]*\)")
COMMENT = re.compile(r"<!--.*?-->")


def plain(line):
    """The line as its reader sees the words: code spans as one letter,
    link brackets and targets dropped."""
    line = COMMENT.sub("", line)
    line = CODE_SPAN.sub("`", line)
    line = LINK_TARGET.sub("", line)
    return line.replace("[", "").replace("]", "")


def problems(path):
    found = []
    fenced = False
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            if line.lstrip().startswith(("```", "~~~")):
                fenced = not fenced
                continue
            if fenced or line.startswith("--8<--"):
                continue
            for match in TOUCHING.finditer(plain(line)):
                found.append(f"{path}:{number}: no space in \"{match[0]}\"")
    return found


def main(paths):
    found = [problem for path in paths for problem in problems(path)]
    for problem in found:
        print(f"check_spacing: {problem}", file=sys.stderr)
    print(f"check_spacing: {len(paths)} files, "
          f"{'spaced as written' if not found else f'{len(found)} places without a space'}")
    return 1 if found else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
