#!/usr/bin/env python3
"""The developers' pseudo-language: every text of the template (po/velloran.pot) bracketed,
its letters accented and the whole about 40% longer, placeholders ("%1", "%s") and escapes
kept, so that a text shown to the user that escapes translation, or is cut off, stands out.

    pseudo-translate.py TEMPLATE OUTPUT.po
"""
import re
import sys

ACCENTED = dict(zip("AEIOUYCNaeiouycn", "ÅÉÎÕÜÝÇÑåéîõüýçñ"))
# Placeholders, printf conversions, escapes and XML/markup tags pass through untouched.
# Option names ("--passes", "-n") too: they are the same in every language. An access key ("&O")
# keeps its letter, so that Alt and the letter still reach the control it marks.
KEPT = re.compile(r"%[1-9]|%[-+ #0]*\d*(?:\.\d+)?[a-zA-Z%]|\\[^n]|<[^>]*>|&\w+;|&[^\s&]"
                  r"|(?<![\w-])--?[a-zA-Z][\w-]*")


def pseudo(text):
    """Each line of text on its own, so that every line a text makes on the screen is marked."""
    return "\\n".join(pseudo_line(line) for line in text.split("\\n"))


def pseudo_line(text):
    """One line bracketed, accented and lengthened; its indentation stays in front."""
    indent = len(text) - len(text.lstrip(" "))
    text, lead = text[indent:], text[:indent]
    if not text:
        return lead
    out = []
    pos = 0
    for kept in KEPT.finditer(text):
        out.append("".join(ACCENTED.get(c, c) for c in text[pos:kept.start()]))
        out.append(kept.group())
        pos = kept.end()
    out.append("".join(ACCENTED.get(c, c) for c in text[pos:]))
    letters = sum(c.isalpha() for c in text)
    padding = "~" * max(1, round(letters * 0.4))
    return lead + "[" + "".join(out) + padding + "]"


def unquote_lines(lines):
    return "".join(re.match(r'^\s*"(.*)"\s*$', line).group(1) for line in lines)


def main(template, output):
    entries = open(template, encoding="utf-8").read().split("\n\n")
    result = []
    for entry in entries:
        lines = entry.strip("\n").split("\n")
        if not any(line.startswith("msgid ") for line in lines):
            continue
        fields = {}
        current = None
        comments = []
        for line in lines:
            if line.startswith("#"):
                # Flags stay (msgfmt --check then checks the placeholders); "fuzzy" of the header
                # goes, or msgfmt would leave the header out.
                if line.startswith("#,"):
                    flags = [f.strip() for f in line[2:].split(",") if f.strip() != "fuzzy"]
                    if flags:
                        comments.append("#, " + ", ".join(flags))
                continue
            match = re.match(r"^(msgctxt|msgid_plural|msgid|msgstr(?:\[\d\])?) (.*)$", line)
            if match:
                current = match.group(1)
                fields[current] = [match.group(2)]
            else:
                fields[current].append(line)
        msgid = unquote_lines(fields["msgid"])
        out = comments[:]
        if "msgctxt" in fields:
            out.append('msgctxt "%s"' % unquote_lines(fields["msgctxt"]))
        out.append('msgid "%s"' % msgid)
        if msgid == "":
            header = unquote_lines(fields["msgstr"]).replace("Language: \\n",
                                                              "Language: en@pseudo\\n")
            header += "Plural-Forms: nplurals=2; plural=(n != 1);\\n"
            out.append('msgstr "%s"' % header)
        elif "msgid_plural" in fields:
            plural = unquote_lines(fields["msgid_plural"])
            out.append('msgid_plural "%s"' % plural)
            out.append('msgstr[0] "%s"' % pseudo(msgid))
            out.append('msgstr[1] "%s"' % pseudo(plural))
        else:
            out.append('msgstr "%s"' % pseudo(msgid))
        result.append("\n".join(out))
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n\n".join(result) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
