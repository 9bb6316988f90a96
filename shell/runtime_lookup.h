// Finding runtime objects by what they run with (the registry's searches of
// the device layer's runtime list). User-interface thread only.
#pragma once

#include <memory>

#include "device/runtime_list.h"

// First runtime object matching pred, or nullptr.
template <typename Pred>
std::shared_ptr<HIDSimulator> firstRuntimeObject(Pred pred) {
    for (const std::shared_ptr<HIDSimulator>& object : runtimeList())
        if (object && pred(*object)) return object;
    return nullptr;
}
