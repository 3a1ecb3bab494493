#!/usr/bin/env python3
"""Build a newsletter data file (NEWS0001.QEL) from its UTF-8 source.

An interim builder for the sample issue, to be replaced by qel-press once
that tool exists; qel-press will read the same source format:

  - A line beginning with "@" starts an article; the rest of the line, less
    one leading blank, is the title.
  - The lines up to the next "@" line are the article's body. Empty lines
    at its end are dropped, empty lines at its start are kept.
  - A body line that must begin with "@" is written "@@".
  - Lines before the first article are the editor's notes and are ignored.
  - Lines end in LF or CR LF.

Usage: build_sample.py SOURCE OUTPUT
"""

import os
import sys
from typing import NamedTuple

MAX_ARTICLES = 15  # the reader's index has 15 slots
MAX_TITLE = 72  # a longer title pushes the menu window off the screen
MAX_POSITION = 99999  # positions are written in a five-digit field
END_MARKER = b"###"
CRLF = b"\r\n"


class BuildError(Exception):
    pass


class Line(NamedTuple):
    number: int  # in the source, from 1
    column: int  # source column of text[0], so errors point into the source
    text: str


class Article(NamedTuple):
    title: Line
    body: list


def source_lines(data):
    """Split the source bytes into decoded lines, line ends removed."""
    raw_lines = data.split(b"\n")
    if raw_lines[-1] == b"":
        raw_lines.pop()  # the split after the final line end holds no line
    lines = []
    for number, raw in enumerate(raw_lines, 1):
        if raw.endswith(b"\r"):
            raw = raw[:-1]
        try:
            lines.append(Line(number, 1, raw.decode("utf-8")))
        except UnicodeDecodeError as err:
            raise BuildError(f"line {number}, byte {err.start + 1}: not UTF-8")
    return lines


def parse(lines):
    """Group source lines into articles; the preamble is dropped."""
    articles = []
    for line in lines:
        if line.text.startswith("@@"):
            if articles:
                articles[-1].body.append(Line(line.number, 2, line.text[1:]))
        elif line.text.startswith("@"):
            skip = 2 if line.text.startswith("@ ") else 1
            title = Line(line.number, 1 + skip, line.text[skip:])
            articles.append(Article(title, []))
        elif articles:
            articles[-1].body.append(line)
    for article in articles:
        while article.body and article.body[-1].text == "":
            article.body.pop()
    return articles


def encode(line):
    try:
        encoded = line.text.encode("cp437")
    except UnicodeEncodeError as err:
        column = line.column + err.start
        raise BuildError(f"line {line.number}, column {column}: "
                         f"{line.text[err.start]!r} is not in code page 437")
    if b"\r" in encoded:
        # The reader ends a line at any CR, so this one would split the line.
        column = line.column + encoded.index(b"\r")
        raise BuildError(f"line {line.number}, column {column}: "
                         "carriage return inside a line")
    return encoded


def encode_title(line):
    title = encode(line)
    if len(title) > MAX_TITLE:
        raise BuildError(f"line {line.number}: title of {len(title)} "
                         f"characters, at most {MAX_TITLE} fit the menu")
    return title


def encode_body(lines):
    body = []
    for line in lines:
        encoded = encode(line)
        if encoded == END_MARKER:
            raise BuildError(f"line {line.number}: a body line \"###\" would "
                             "end the article early")
        body.append(encoded)
    return body


def build(articles):
    """Return the data file's bytes: the index, an empty line, the articles."""
    if len(articles) > MAX_ARTICLES:
        raise BuildError(f"{len(articles)} articles, at most {MAX_ARTICLES}")
    titles = [encode_title(article.title) for article in articles]
    bodies = [encode_body(article.body) for article in articles]
    # Each index line is the title, a blank, five digits and CR LF, so the
    # index's length is known before any position is.
    position = 1 + sum(len(title) + 8 for title in titles) + len(CRLF)
    index, texts = [], []
    for article, title, body in zip(articles, titles, bodies):
        if position > MAX_POSITION:
            raise BuildError(f"line {article.title.number}: the article "
                             f"starts at byte {position}, beyond "
                             f"{MAX_POSITION}")
        index.append(title + b" %05d" % position + CRLF)
        text = b"".join(line + CRLF for line in body) + END_MARKER + CRLF
        texts.append(text)
        position += len(text)
    return b"".join(index) + CRLF + b"".join(texts)


def write_replacing(path, data):
    """Write through a temporary file so a failed run leaves no half file."""
    temporary = path + ".tmp"
    try:
        with open(temporary, "wb") as out:
            out.write(data)
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


def main(argv):
    if len(argv) != 3:
        print(f"usage: {os.path.basename(argv[0])} SOURCE OUTPUT",
              file=sys.stderr)
        return 2
    source, output = argv[1], argv[2]
    try:
        with open(source, "rb") as handle:
            data = build(parse(source_lines(handle.read())))
        write_replacing(output, data)
    except BuildError as err:
        print(f"{source}: {err}", file=sys.stderr)
        return 1
    except OSError as err:
        print(f"build_sample.py: {err}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
