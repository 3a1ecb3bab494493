// Kept apart from terminal.cpp: term.h defines macros named like ordinary
// words (lines, columns, bell), so it comes last and alone.
#include "console/terminal.h"

#include <curses.h>
#include <term.h>

namespace qel {

bool ErasesInBackground(const char* term) {
  if (term == nullptr || *term == '\0') return false;
  int error = 0;
  // A descriptor of -1: only the database is read, the terminal untouched.
  if (setupterm(term, -1, &error) != OK) return false;
  const bool bce = tigetflag("bce") > 0;
  del_curterm(cur_term);
  return bce;
}

}  // namespace qel
