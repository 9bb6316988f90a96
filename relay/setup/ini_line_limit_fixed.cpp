// Upstream inih: the limit was fixed when the library was built
// (INI_MAX_LINE) and cannot change here.
#include "relay/setup/ini_line_limit.h"

namespace skerrit::setup {

void setIniLineLimit(int) {}

}  // namespace skerrit::setup
