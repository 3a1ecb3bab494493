/*
 * Holds the seven code-page-437 bytes the console acts on, and looks one up by its byte.
 */
#include "press/issue/acting_codes.h"

#include <array>

namespace qel {
namespace {

constexpr std::array<ActingCode, 7> ActingCodes{{
    {7, "a bell", "rings the terminal's bell"},
    {11, "a vertical tab", "moves the cursor to the top left corner of the screen"},
    {12, "a form feed", "clears the reader's whole screen"},
    {28, "a file separator", "moves the cursor right"},
    {29, "a group separator", "moves the cursor left"},
    {30, "a record separator", "moves the cursor up"},
    {31, "a unit separator", "moves the cursor down"},
}};

}  // namespace

const ActingCode* ActingCodeOf(std::uint8_t code) {
  // A linear scan over seven entries. The pointer returned points into the static table, so it
  // stays valid for the whole run.
  for (const ActingCode& acting : ActingCodes) {
    if (acting.code == code) return &acting;
  }
  return nullptr;
}

}  // namespace qel
