// Resource ids of tessaly's Windows resources (resources/tessaly.rc).
#pragma once

namespace tessaly::shell {

inline constexpr int IDI_APP = 101;  // the icon group: 16 to 256 pixels

}  // namespace tessaly::shell
