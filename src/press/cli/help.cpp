/*
 * Holds the texts that --help prints for the tool and for each of its commands. Each text is a raw
 * string literal, so quotes and backslashes stand as written, and each ends with the newline
 * before its closing delimiter. The definitions get external linkage from the extern declarations
 * in help.h, which is included here; without that include, a const at namespace scope would be
 * internal and the declarations would find no definition when linking. The texts have static
 * storage, so the views never dangle. Every limit the texts state is a literal number, not read
 * from the code that enforces it, so the text and that code must change together.
 */
#include "press/cli/help.h"

namespace qel {

// The tool's summary, printed for --help at the top level. Its exit-status paragraph is the one
// place where the codes 0, 1, 2 and 128+N are set out together, and it lists one command for each
// command text below.
const std::string_view ToolHelp = R"(Usage: qel-press COMMAND ARGUMENTS...
Builds, checks and previews an issue of the Q.E.L. newsletter: the data file
NEWS0001.QEL that qel-reader shows.

Commands:
  build SOURCE [-o FILE] [--force] [--all]
                          build the data file from its source
  check FILE [--all]      report every problem the reader would meet in FILE
  list FILE               the index: number, title, position, lines, pages
  show FILE N             article N as UTF-8 text
  preview FILE [--keys KEYS] [--format ansi|html|text]
                          the screen the reader shows after the keys KEYS
  web FILE [-o OUT] [--force] [--all]
                          the issue as one web page that reads as the reader

A SOURCE or FILE of "-" is standard input; "-o -" is standard output.
Otherwise each must be a regular file: a pipe, a device or a FIFO is
refused, and so is a directory, except that check takes one as qel-reader
does, for the NEWS0001.QEL in it.
Run 'qel-press COMMAND --help' (or -h) for more about one command, and
'qel-press --version' (or -V) for the version.
Exit status: 0 done; 1 problems found, the work refused or a file that
cannot be read or written; 2 wrong usage; 128+N build or web interrupted by
signal N, leaving no temporary file.
)";

// build's text. Its staging paragraph describes Staging::Unnamed and the Named route in files.h.
// "After 20 of one kind" is ShownOfOneKind from messages.h written out. The limits of 15 articles,
// 72 title characters, byte 99999 and 32767 line characters appear here only as numbers.
const std::string_view BuildHelp = R"(Usage: qel-press build SOURCE [-o FILE] [--force] [--all]
Builds the data file FILE (NEWS0001.QEL when -o is not given) from the
UTF-8 source SOURCE: the text in code page 437 with CR LF line ends, the
index with each article's byte position, an empty line, and the articles,
each ended by "###".

  -o, --output=FILE  the file to write; "-" writes to standard output,
                     which must not be a terminal
  --force            replace FILE even when it is read-only
  --all              report every problem; otherwise after 20 of one kind
                     one line tells how many more of that kind there are

In the source, a line that begins with "@" starts an article, and the rest
of it, less one leading blank, is the title. The lines up to the next "@"
line are the article's body; empty lines at its end are dropped. A body
line that begins with "@" is written "@@". Lines before the first "@" line
are notes for the editor and are left out. A UTF-8 byte-order mark at the
start is skipped; "-" reads the source from standard input.

The build is refused, with an error naming the place for each problem,
when the source is UTF-16 or UTF-32, has no article or more than 15, a
title is longer than 72 characters or holds a tab (the menu draws it to the
next multiple of 8 columns, wider than the title's room), the first title
begins with Ctrl-Z (the reader would take the file for empty), an article
would start beyond byte 99999, a body line is exactly "###" or longer than
32767 characters (the reading stops there), or a character is not UTF-8,
is a carriage return, has no form in code page 437 once the source is
composed to NFC (a letter and its accents written apart count as the one
accented letter),
or becomes one of the codes the reader acts on instead of showing: 7
(bell), 11 (vertical tab: cursor to the top left), 12 (form feed: clears
the screen), 28 to 31 (cursor right, left, up, down). A tab in
a body is kept. Lines wider than 80 columns are warned of: the part past
column 80 wraps onto the next row, and the next line is then drawn over it;
past row 24 the screen scrolls up. So are control characters other than a
tab (the reader shows them as glyphs), empty titles and empty articles.
A last line counts the warnings, and, when the build is refused, the errors
apart.

FILE is written whole or not at all: it is written to a file with no name
(O_TMPFILE; elsewhere FILE.XXXXXX beside it) that takes FILE's name once
complete, so a refused, failed or interrupted build (Ctrl-C, SIGTERM,
SIGHUP: exit status 128+N) leaves FILE as it was and no temporary file. A
FILE that is there keeps its permission bits (and, for root, its owner and
group); a symbolic link is followed and its target replaced; a FILE with
other hard links is replaced under this name only. FILE must not be SOURCE
itself, under any name.
)";

// check's text, which list and show also point to for their errors. It sorts each finding into an
// error (exit status 1) or a warning. A tab in a title appears in both groups: it is an error when
// the title runs over the frame and a warning otherwise, so changing either case means changing
// both paragraphs.
const std::string_view CheckHelp = R"(Usage: qel-press check FILE [--all]
Reads the data file FILE ("-": standard input) as qel-reader does, the
index and then every article to its "###", and reports every problem it
meets on standard output, each with its line and byte (counted from 1, as
index positions are), then a line that sums up:

errors, each of which makes the reader show "Data File Not Found or
Damaged": an empty file, an index line too short, a position field the
reader refuses (a type mark that does not fit its number, a value beyond a
4-byte real), a position below 1 or beyond the end of the file (the reader
takes the number the field starts with: "xxxxx" is 0, "1xxxx" is 1), more
than 15 index entries, no articles, a title longer than 72 characters, no empty
line after the index, an article with no "###" line before the end of the
file, lines that never end (LF alone) or are longer than 32767 characters;

and a tab in a title where the menu, drawing it to the next multiple of 8
columns, runs the title over its window's frame (the reader shows every
article, but its menu broken);

warnings, of what the reader shows badly: a position that is not the
start of a line or lies inside the index, an article that runs on into the
next one, lines wider than 80 columns (the part past column 80 wraps onto
the next row, and the next line is then drawn over it; past row 24 the
screen scrolls up), the codes the reader acts on instead of showing (7
rings the bell, 11 puts the cursor at the top left, 12 clears the screen,
28 to 31 move the cursor), a tab in a
title that stays inside the window, a CR with no LF after it (the reader
ends the line there and loses the next byte), empty titles and empty
articles.

After 20 findings of one kind one line tells how many more of that kind
there are; --all shows every one. Exit status 0 when there is no error, 1
otherwise. FILE is taken as qel-reader takes its ISSUE: a directory stands
for the NEWS0001.QEL in it, and a path the reader refuses before it starts
(a missing file, a FIFO, a directory with no NEWS0001.QEL) is reported with
the reader's reason, as one error: the reader refuses it in one line.
)";

// list's text. Pages count every screen, the closing "File Finished" one included. The ranges
// follow one rule, 19 lines on the first screen and 21 on each one after: up to 19 lines is one
// page, up to 19+21=40 is two, up to 40+21=61 is three.
const std::string_view ListHelp = R"(Usage: qel-press list FILE
Prints the index of the data file FILE ("-": standard input) as a table:
each article's number, title, position (its first byte), lines, and pages:
the screens the reader shows for it, each waiting for a key, the one that
says "File Finished" included: an article of up to 19 lines takes one, of
20 to 40 lines two, of 41 to 61 three. A title shows as the menu draws it:
a tab runs to the menu's next tab stop. Errors are check's, on standard
error, and any of them makes the exit status 1.
)";

// show's text. Its N counts from 1, as the No column that list prints does, so a number read from
// list can be given to show.
const std::string_view ShowHelp = R"(Usage: qel-press show FILE N
Prints article N of the data file FILE ("-": standard input; 1 for the
first article) as UTF-8 text, for reading, grep and diff: one line for each
line of the article, split where a lone LF inside it makes the reader go on
at the start of the next row. Errors are check's, on standard error, and
any of them makes the exit status 1.
)";

// preview's text. Its key names are the 24 entries of NamedKeys in key_names.cpp, and ParseKeys
// also accepts any single UTF-8 character. For the ansi default, NO_COLOR counts only when set and
// not empty, which is what main.cpp records in PressIo.
const std::string_view PreviewHelp = R"(Usage: qel-press preview FILE [--keys KEYS] [--format ansi|html|text]
Runs the reader on the data file FILE ("-": standard input) with no
terminal, gives it the keys KEYS and prints the 80x25 screen it shows then:
  ansi  glyphs in the terminal's 16 colours (the default on a terminal,
        unless NO_COLOR is set and not empty)
  html  a self-contained page in the exact VGA colours, for a browser
  text  glyphs only (the default into a pipe or a file)

KEYS are names separated by blanks: Up Down Left Right Home End PgUp PgDn
Enter Esc Tab Space F1 to F12, or one character, for example
--keys "Down Down Enter". Exit status 1 when the keys lead the reader to
its error screen (the screen is printed all the same).
)";

// web's text. Its rule that OUT must not be FILE under any name is what RefuseTheSourceAsOutput
// tests by file identity. "Whole or not at all" is the promise ReplaceFile makes in files.h.
const std::string_view WebHelp = R"(Usage: qel-press web FILE [-o OUT] [--force] [--all]

Writes the web edition of the issue in FILE: one self-contained HTML page
that reads as qel-reader does (the same screens, keys and colours, and taps
on a phone), to OUT, or to FILE's name with .html in place of its
extension. The page needs nothing from elsewhere; put it on any web server
or open it from a disk.

An issue that 'qel-press check' finds errors in is refused with check's
messages and nothing is written; its warnings are printed and the page is
made.

  -o, --output=OUT   the page to write; "-" writes to standard output,
                     which must not be a terminal; needed when FILE is "-"
  --force            replace OUT even when it is read-only
  --all              print every finding of check; otherwise after 20 of
                     one kind one line tells how many more of that kind
                     there are

OUT is written as build writes its FILE: whole or not at all, even when the
run is interrupted. OUT must not be FILE itself, under any name: with no
-o, 'web issue.html' would write over its own input, and is refused.
)";

}  // namespace qel
