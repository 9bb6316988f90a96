// The program's icon for the window and the tray: the artwork compiled in
// from resources/ when it was there at build time, otherwise a drawn stand-in.
// Qt only.
#pragma once

#include <QIcon>

namespace tessaly::shell::qt {

QIcon appIcon();

}  // namespace tessaly::shell::qt
