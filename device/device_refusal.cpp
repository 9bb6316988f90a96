// The device's own text of a refusal.
#include "device/device_refusal.h"

namespace tessaly::device {

std::wstring deviceRefusalText(const DeviceRefusal& refusal) {
    switch (refusal.cause) {
    case RefusalCause::None:
        return {};
    case RefusalCause::Status:
        return statusTextOf(refusal.status);
    case RefusalCause::VJoyCheck:
        return vjoyDeviceCheckText(refusal.check, refusal.joystickId);
    case RefusalCause::Error:
        return L"异常: " + refusal.description;
    }
    // Reached only for a cause outside the four enumerators, such as one cast from an integer; it
    // gets the same empty text as None.
    return {};
}

}  // namespace tessaly::device
