// inih with Debian's run-time options: the limit is the variable ini_max_line.
#include "relay/setup/ini_line_limit.h"

#include <ini.h>

namespace skerrit::setup {

void setIniLineLimit(int characters) { ini_max_line = characters; }

}  // namespace skerrit::setup
