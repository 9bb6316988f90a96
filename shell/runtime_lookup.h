// Finding runtime objects by what they run with (the registry's searches of
// the device layer's runtime list). User-interface thread only.
#pragma once

#include <memory>

#include "device/runtime_list.h"

namespace tessaly::shell {

// First runtime object matching pred, or nullptr.
template <typename Pred>
std::shared_ptr<device::HIDSimulator> firstRuntimeObject(Pred pred) {
    for (const std::shared_ptr<device::HIDSimulator>& object : device::runtimeList())
        if (object && pred(*object)) return object;
    return nullptr;
}

}  // namespace tessaly::shell
