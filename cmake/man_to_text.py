#!/usr/bin/env python3
"""Renders the man page as plain text for readers without man(1).

    man_to_text.py PAGE HEADER OUTPUT

Writes HEADER (a text file), then PAGE rendered as plain text, to OUTPUT
with CR LF line ends, for the Windows .zip: the user reference is written
once, in the man page, and this is how Windows users get it. Only the
requests the page uses are known; any other stops the build, so that a new
one cannot be dropped quietly.
"""

import re
import sys

WIDTH = 76
STEP = 4
ESCAPES = {r"\-": "-", r"\(mu": "*", r"\(dq": '"', r"\(bu": "*", r"\(em": "--",
           r"\e": "\\", r"\&": "", r"\fB": "", r"\fI": "", r"\fR": "", r"\fP": ""}
ESCAPE = re.compile("|".join(re.escape(e) for e in sorted(ESCAPES, key=len, reverse=True)))
# A one-font request's arguments are words; the others alternate two fonts
# between arguments that join without a blank. Fonts have no plain form.
ONE_FONT = {"B", "I"}
ALTERNATING = {"BI", "BR", "IR", "RB", "RI", "IB"}


def words_of(arguments):
    """Returns the arguments of a request line, quotes grouping words."""
    return [a[1:-1] if a.startswith('"') else a
            for a in re.findall(r'"[^"]*"|\S+', arguments)]


def plain(text):
    return ESCAPE.sub(lambda m: ESCAPES[m.group(0)], text)


class Page:
    def __init__(self):
        self.lines = []
        self.words = []
        self.indent = STEP
        self.tag = None  # the .TP or .IP tag waiting for its paragraph
        self.tag_width = STEP
        self.body_indent = STEP
        self.tagged = False  # the next text line is a .TP tag
        self.example = False
        self.heading_end = 0  # no blank line right under a heading

    def flush(self):
        """Ends the paragraph being filled."""
        if not self.words and self.tag is None:
            return
        indent = self.body_indent
        first = " " * self.indent
        if self.tag is not None:
            first += self.tag
            if len(first) < indent:
                first = first.ljust(indent)
            else:
                self.lines.append(first)
                first = " " * indent
        line = first
        for word in self.words:
            if len(line) > indent and len(line) + 1 + len(word) > WIDTH:
                self.lines.append(line.rstrip())
                line = " " * indent
            line += word if len(line) <= indent else " " + word
        self.lines.append(line.rstrip())
        self.words, self.tag = [], None

    def blank(self):
        self.flush()
        if self.lines and self.lines[-1] != "" and len(self.lines) != self.heading_end:
            self.lines.append("")

    def text(self, text):
        if self.tagged:
            self.tagged = False
            self.tag = text
            return
        self.words += text.split()

    def request(self, name, arguments):
        if name == "TH":
            title, section = words_of(arguments)[:2]
            self.lines.append(f"{title}({section})")
            self.lines.append("")
        elif name == "SH":
            self.blank()
            self.indent = self.body_indent = STEP
            self.lines.append(plain(" ".join(words_of(arguments))))
            self.heading_end = len(self.lines)
        elif name == "PP":
            self.blank()
            self.body_indent = self.indent
        elif name == "TP":
            self.blank()
            self.tagged = True
            self.body_indent = self.indent + STEP
        elif name == "IP":
            self.blank()
            arguments = words_of(arguments)
            self.tag = plain(arguments[0]) if arguments else ""
            width = int(arguments[1]) if len(arguments) > 1 else STEP
            self.body_indent = self.indent + width
        elif name == "RS":
            self.flush()
            self.indent = self.body_indent = self.indent + STEP
        elif name == "RE":
            self.flush()
            self.indent = self.body_indent = max(STEP, self.indent - STEP)
        elif name == "EX":
            self.flush()
            self.example = True
        elif name == "EE":
            self.example = False
        elif name in ONE_FONT:
            self.text(" ".join(plain(w) for w in words_of(arguments)))
        elif name in ALTERNATING:
            self.text("".join(plain(w) for w in words_of(arguments)))
        else:
            sys.exit(f"man_to_text.py: no plain-text form for .{name}")


def render(page_text):
    page = Page()
    for line in page_text.splitlines():
        if line.startswith('.\\"'):
            continue
        if page.example:
            if line.startswith(".EE"):
                page.request("EE", "")
            else:
                page.lines.append((" " * page.body_indent + plain(line)).rstrip())
            continue
        match = re.match(r"^\.(\w+)\s*(.*)$", line)
        if match:
            page.request(match.group(1), match.group(2))
        else:
            page.text(plain(line))
    page.blank()
    return "\n".join(page.lines).rstrip("\n") + "\n"


def main():
    page_path, header_path, output_path = sys.argv[1:]
    with open(page_path, encoding="utf-8") as f:
        body = render(f.read())
    with open(header_path, encoding="utf-8") as f:
        header = f.read()
    with open(output_path, "w", encoding="utf-8", newline="\r\n") as f:
        f.write(header.rstrip("\n") + "\n\n\n" + body)


if __name__ == "__main__":
    main()
