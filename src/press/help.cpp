/*
 * Holds the help texts of qel-press as raw string literals printed as they stand: one for the tool
 * as a whole and one each for build, check, list, show and preview. Each text starts on its usage
 * line and ends in one line break, since the closing delimiter stands on a line of its own.
 */
#include "press/help.h"

namespace qel {

// The exit statuses given here are those of PressDone, PressProblems and PressUsage in commands.h,
// so a change to one needs the same change to the other.
const std::string_view ToolHelp = R"(Usage: qel-press COMMAND ARGUMENTS...
Builds, checks and previews an issue of the Q.E.L. newsletter: the data file
NEWS0001.QEL that qel-reader shows.

Commands:
  build SOURCE [-o FILE]  build the data file from its source
  check FILE              report every problem the reader would meet in FILE
  list FILE               the index: number, title, position, lines, pages
  show FILE N             article N as UTF-8 text
  preview FILE [--keys KEYS] [--format ansi|html|text]
                          the screen the reader shows after the keys KEYS
  web FILE [-o OUT]       the issue as one web page that reads as the reader

Run 'qel-press COMMAND --help' for more about one command, and
'qel-press --version' for the version.
Exit status: 0 done; 1 problems found, the work refused or a file that
cannot be read; 2 wrong usage.
)";

// The limits written out here (15 articles, 72 characters, byte 99999, 80 columns) are the ones
// build.cpp checks through MaxArticles, MaxTitleLength, MaxPosition and ScreenColumns. This text
// does not follow a change to those constants.
const std::string_view BuildHelp = R"(Usage: qel-press build SOURCE [-o FILE]
Builds the data file FILE (NEWS0001.QEL when -o is not given) from the
UTF-8 source SOURCE: the text in code page 437 with CR LF line ends, the
index with each article's byte position, an empty line, and the articles,
each ended by "###".

In the source, a line that begins with "@" starts an article, and the rest
of it, less one leading blank, is the title. The lines up to the next "@"
line are the article's body; empty lines at its end are dropped. A body
line that begins with "@" is written "@@". Lines before the first "@" line
are notes for the editor and are left out.

The build is refused, with an error naming the place for each problem,
when the source has no article or more than 15, a title is longer than 72
characters, an article would start beyond byte 99999, a body line is
exactly "###", or a character is not UTF-8, is a carriage return or has no
form in code page 437. Lines wider than 80 columns are warned of. FILE is
written whole or not at all: a refused or failed build leaves it as it was.
)";

// Errors here are what sends the reader to its damaged-file screen, and warnings are what it still
// shows, only badly. Exit status 1 stands for any error, since the reader then fails to show some
// article.
const std::string_view CheckHelp = R"(Usage: qel-press check FILE
Reads the data file FILE as qel-reader does, the index and then every
article to its "###", and reports every problem it meets, each with its
line and byte (counted from 1, as index positions are):

errors, each of which makes the reader show "Data File Not Found or
Damaged": a file missing or empty, an index line too short, a position
that cannot be read or is below 1 or beyond the end of the file, more than
15 index entries, no articles, a title longer than 72 characters, no empty
line after the index, an article with no "###" line before the end of the
file, lines that never end (LF alone) or are longer than 32767 characters;

warnings, of what the reader shows badly: a position that is not the
start of a line, an article that runs on into the next one, lines wider
than 80 columns.

Exit status 0 when the reader shows every article, 1 otherwise.
)";

// A page is one screen of the pager's 21 lines, the same count ScrollsTheScreen takes from
// PageLines.
const std::string_view ListHelp = R"(Usage: qel-press list FILE
Prints the index of the data file FILE as a table: each article's number,
title, position (its first byte), lines and pages (screens of 21 lines).
)";

// N counts from 1, the way list numbers the articles.
const std::string_view ShowHelp = R"(Usage: qel-press show FILE N
Prints article N of the data file FILE (1 for the first) as UTF-8 text,
one line for each line the reader shows, for reading, grep and diff.
)";

// The keys are names separated by blanks, each one key. The ansi and text formats show the same
// glyphs, ansi adding the terminal's colours. The screen is printed even when the status is 1.
const std::string_view PreviewHelp = R"(Usage: qel-press preview FILE [--keys KEYS] [--format ansi|html|text]
Runs the reader on the data file FILE with no terminal, gives it the keys
KEYS and prints the 80x25 screen it shows then:
  ansi  glyphs in the terminal's 16 colours (the default)
  html  a self-contained page in the exact VGA colours, for a browser
  text  glyphs only

KEYS are names separated by blanks: Up Down Left Right Home End PgUp PgDn
Enter Esc Tab Space F1 to F12, or one character, for example
--keys "Down Down Enter". Exit status 1 when the keys lead the reader to
its error screen (the screen is printed all the same).
)";

}  // namespace qel
