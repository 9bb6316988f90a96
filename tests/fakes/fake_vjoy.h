// Test-only extras of the fake vJoy interface library (libvJoyInterface.so in
// <build>/fakevjoy/). The library exports the nine vJoy functions with the
// prototypes of device/vjoy_abi.h, records every call and answers as its
// environment says. Must never depend on the device runtime.
//
// Environment, read at every call (so a test may change it between calls):
//   FAKE_VJOY_LOG           file to which every call appends one line, e.g.
//                             vJoyEnabled -> 1
//                             DriverMatch -> 1
//                             GetVJDStatus 3 -> 1
//                             AcquireVJD 3 -> 1
//                             GetVJDAxisExist 3 48 -> 1
//                             GetVJDButtonNumber 3 -> 8
//                             ResetVJD 3 -> 1
//                             UpdateVJD 3 device=3 x=16384 y=32768 buttons=0x05 -> 1
//                             RelinquishVJD 3
//                           (no log when unset)
//   FAKE_VJOY_ENABLED       answer of vJoyEnabled (default 1)
//   FAKE_VJOY_DRIVER_MATCH  answer of DriverMatch (default 1)
//   FAKE_VJOY_STATUS        answer of GetVJDStatus for ids 1 to 16 that this
//                           process does not own (default 1, free)
//   FAKE_VJOY_STATUS_<id>   the same for one id, any id (default: ids outside
//                           1 to 16 answer 3, missing)
//   FAKE_VJOY_ACQUIRE       answer of AcquireVJD (default 1); non-zero makes
//                           the id owned here (GetVJDStatus 0) until RelinquishVJD
//   FAKE_VJOY_AXES          answer of GetVJDAxisExist (default 1)
//   FAKE_VJOY_BUTTONS       answer of GetVJDButtonNumber (default 8)
//   FAKE_VJOY_SCRIPT        file of NAME=VALUE lines with the names above;
//                           read at every call, its values win over the
//                           environment (lets a test steer a running program)
#pragma once

#include <cstdint>

extern "C" {
// Called by UpdateVJD, after logging, with the report's fields; nullptr
// removes it. In-process tests and the latency bench use it to wait for a
// report without reading the log. The callback runs on the caller's thread.
using FakeVJoyUpdateHook = void (*)(void* context, unsigned id, std::int32_t x, std::int32_t y, std::uint32_t buttons);
void FakeVJoySetUpdateHook(FakeVJoyUpdateHook hook, void* context);
// Forgets which ids this process owns.
void FakeVJoyReset(void);
}
