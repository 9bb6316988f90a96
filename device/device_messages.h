// Messages that a device's reader thread posts to the configuration window,
// with the device's JoystickId as the parameter. Values follow the Win32
// numbering (WM_APP + 100 to + 102; the shell's own messages come after) so a Win32 window procedure can use
// them unchanged. Must never depend on anything.
#pragma once

namespace tessaly::device {

// The serial source failed or was lost; the reader thread has ended.
inline constexpr unsigned WM_DEVICE_SERIAL_LOST = 32868;
// Setting up the UDP socket failed (status 10 to 14).
inline constexpr unsigned WM_DEVICE_SOCKET_FAILED = 32869;
// The input time-out began or ended (status 15 or back); read status.
inline constexpr unsigned WM_DEVICE_INPUT_TIMEOUT = 32870;

}  // namespace tessaly::device
