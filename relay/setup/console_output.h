// Console output of the relay: every status text is one whole line followed by
// a flush, so that lines of different threads never interleave. Knows nothing
// of the platform beyond standard streams.
#pragma once

#include <ostream>
#include <string_view>

namespace skerrit::setup {

// Writes `text`, a line break and a flush, as one unit.
void printLine(std::ostream& out, std::string_view text);

// Writes `text` as it is (no line break added) and flushes, as one unit.
void printText(std::ostream& out, std::string_view text);

}  // namespace skerrit::setup
