// The longest line inih reads whole. Debian's inih (and the one the Windows
// build makes from Debian's source) takes it at run time; upstream's builds
// (vcpkg, MSYS2) fix it when inih itself is compiled (INI_MAX_LINE). CMake
// picks the file that matches the inih in use.
#pragma once

namespace skerrit::setup {

// Sets the limit for every reader made afterwards, where inih allows it.
void setIniLineLimit(int characters);

}  // namespace skerrit::setup
