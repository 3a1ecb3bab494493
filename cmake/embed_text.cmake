# Writes OUTPUT, a C++ source that defines qel::SYMBOL as a std::string_view
# of INPUT's bytes, exactly: the page's script and style sheet are edited
# as files of their own and carried inside qel-press.
#   cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P embed_text.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# Lines of 16 bytes keep the generated file readable in a diff or debugger.
set(bytes "")
set(at 0)
while(at LESS digits)
  string(SUBSTRING "${hex}" ${at} 32 line)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," line "${line}")
  string(APPEND bytes "  ${line}\n")
  math(EXPR at "${at} + 32")
endwhile()
file(WRITE "${OUTPUT}.tmp" "// Made from ${INPUT} at build time; edit that file, not this one.
#include <string_view>

namespace qel {
namespace {
constexpr char Bytes[${size} + 1] = {
${bytes}  '\\0'};
}  // namespace
extern const std::string_view ${SYMBOL};
const std::string_view ${SYMBOL}{Bytes, ${size}};
}  // namespace qel
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
