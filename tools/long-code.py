#!/usr/bin/env python3
"""Prints the product's files over 600 lines and functions over 80, longest first.

A file or function that long is more than one person holds in mind at once; the list shows
where to split next. It only prints (it is no check that fails): run it from anywhere in the tree.
Functions are found by their shape in our formatting (clang-format): a definition whose body
opens at the end of its signature and closes with a brace at the same indentation.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PRODUCT = ["about", "app", "cli", "engine", "platform", "report_json", "resources"]
MAX_FILE_LINES = 600
MAX_FUNCTION_LINES = 80
NOT_FUNCTIONS = re.compile(r"^\s*(if|for|while|switch|catch|do|else|namespace|class|struct|enum|"
                           r"union|extern|return|case|default)\b|=\s*\[|\]\s*\(")
NAME = re.compile(r"([A-Za-z_][\w:~]*(?:operator\s*\S+?)?)\s*\(")


def sources():
    for folder in PRODUCT:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".cpp", ".h"):
                yield path


def functions(lines):
    """(name, first line, length) of each function definition in lines."""
    for number, line in enumerate(lines):
        if not line.rstrip().endswith("{") or line.lstrip().startswith("//"):
            continue
        start = number
        while start > 0:
            before = lines[start - 1].strip()
            if before.startswith("//"):
                # A comment inside a signature (before a constructor's initializers) is passed
                # over; one above the signature ends it.
                above = start - 1
                while above > 0 and lines[above - 1].strip().startswith("//"):
                    above -= 1
                if above > 0 and lines[above - 1].rstrip().endswith(")"):
                    start = above
                    continue
                break
            if not before or before.endswith((";", "}", "{", ":")) or before.startswith(
                    ("//", "#", "template")) or before.endswith(("public:", "private:")):
                break
            start -= 1
        indent = len(lines[start]) - len(lines[start].lstrip())
        if indent > 4:
            continue
        signature = " ".join(part.strip() for part in lines[start:number + 1]
                             if not part.strip().startswith("//"))
        if "(" not in signature or NOT_FUNCTIONS.search(signature):
            continue
        end = number + 1
        closing = " " * indent + "}"
        while end < len(lines) and not lines[end].rstrip() == closing:
            end += 1
        found = NAME.search(signature.split("(")[0] + "(")
        yield (found.group(1) if found else "?"), start + 1, end - start + 1


def main():
    files, long_functions = [], []
    for path in sources():
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        relative = path.relative_to(ROOT)
        if len(lines) > MAX_FILE_LINES:
            files.append((len(lines), relative))
        for name, first, length in functions(lines):
            if length > MAX_FUNCTION_LINES:
                long_functions.append((length, f"{relative}:{first}", name))
    print(f"Files over {MAX_FILE_LINES} lines:")
    for length, relative in sorted(files, reverse=True):
        print(f"  {length:5}  {relative}")
    print(f"Functions over {MAX_FUNCTION_LINES} lines:")
    for length, where, name in sorted(long_functions, reverse=True):
        print(f"  {length:5}  {name}  ({where})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
