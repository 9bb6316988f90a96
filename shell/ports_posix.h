// The Linux serial-port source with its file-system roots exposed, so tests
// can point it at a made-up /sys tree. Must never depend on the window.
#pragma once

#include <memory>
#include <string>

#include "shell/port_names.h"
#include "shell/port_source.h"

namespace tessaly::shell {

// sysRoot: where sysfs is mounted ("/sys"); devDir: where the device nodes
// are ("/dev"). The port list holds devDir + "/" + name for every
// <sysRoot>/class/tty/<name> with a "device" link, in natural order (legacy
// ttyS entries that only the serial8250 placeholder driver holds are left
// out), then, in natural order, the links of devDir/serial/by-id that point to
// one of those. A port's adapter identity is the name of the by-id link to it,
// or to a port whose USB device sysfs describes alike (vendor, product, serial
// number, interface), when its USB device has a serial number.
std::unique_ptr<PortSource> makeSysfsPortSource(std::string sysRoot, std::string devDir);

}  // namespace tessaly::shell
