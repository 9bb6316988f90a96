// Port-name text rules shared by every platform's port source.
#include "shell/port_names.h"

#include <algorithm>

namespace tessaly::shell {

// Walks both names together. Where each side has a digit run, the runs compare as numbers: leading
// zeros are stripped, a shorter run is smaller, and runs of equal length compare digit by digit.
// Other characters compare by code unit. For example, "COM2" against "COM10" meets runs "2" and
// "10" at index 3, and length 1 < 2 puts COM2 first.
bool naturalLess(const std::wstring& a, const std::wstring& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = a[i] >= L'0' && a[i] <= L'9';
        const bool digitB = b[j] >= L'0' && b[j] <= L'9';
        if (digitA && digitB) {
            std::size_t endA = i;
            std::size_t endB = j;
            while (endA < a.size() && a[endA] >= L'0' && a[endA] <= L'9') ++endA;
            while (endB < b.size() && b[endB] >= L'0' && b[endB] <= L'9') ++endB;
            std::size_t startA = i;
            std::size_t startB = j;
            while (startA + 1 < endA && a[startA] == L'0') ++startA;
            while (startB + 1 < endB && b[startB] == L'0') ++startB;
            const std::size_t lengthA = endA - startA;
            const std::size_t lengthB = endB - startB;
            if (lengthA != lengthB) return lengthA < lengthB;
            const int order = a.compare(startA, lengthA, b, startB, lengthB);
            if (order != 0) return order < 0;
            // With equal values, "COM7" comes before "COM07", because its run is 1 character long
            // rather than 2.
            if (endA - i != endB - j) return endA - i < endB - j;  // fewer leading zeros first
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // When one name runs out, the side with fewer characters left is less. A prefix therefore
    // comes before the longer name, and two equal names give false, as a strict order needs.
    return a.size() - i < b.size() - j;
}

std::optional<std::wstring> portFromFriendlyName(std::wstring_view friendlyName) {
    if (friendlyName.size() < 4) return std::nullopt;
    const std::size_t open = friendlyName.find(L"(COM");
    if (open == std::wstring_view::npos) return std::nullopt;
    const std::size_t close = friendlyName.find(L')', open + 1);
    if (close == std::wstring_view::npos) return std::nullopt;
    // For "USB Serial Device (COM7)", the span from just after '(' to just before ')' is "COM7".
    return std::wstring(friendlyName.substr(open + 1, close - open - 1));
}

namespace {

// The four hexadecimal digits after `tag` ("VID_") in text, upper-cased.
std::optional<std::wstring> hexAfter(std::wstring_view text, std::wstring_view tag) {
    const std::size_t at = text.find(tag);
    // Four characters must follow the tag, otherwise there is none. Lower-case a-f are upper-cased
    // before the hexadecimal check.
    if (at == std::wstring_view::npos || at + tag.size() + 4 > text.size()) return std::nullopt;
    std::wstring digits(text.substr(at + tag.size(), 4));
    for (wchar_t& c : digits) {
        if (c >= L'a' && c <= L'f') c = static_cast<wchar_t>(c - L'a' + L'A');
        const bool hex = (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
        if (!hex) return std::nullopt;
    }
    return digits;
}

std::wstring upper(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return out;
}

}  // namespace

std::optional<std::wstring> adapterIdentityFromInstanceId(std::wstring_view instanceId) {
    // Matching runs on an upper-cased copy, so the enumerator and the VID_/PID_ tags are found in
    // any case. upper changes only a-z and keeps the length, so offsets into id are also valid in
    // instanceId.
    const std::wstring id = upper(instanceId);
    const std::size_t firstSlash = id.find(L'\\');
    if (firstSlash == std::wstring::npos) return std::nullopt;
    const std::wstring_view enumerator = std::wstring_view(id).substr(0, firstSlash);
    const std::size_t secondSlash = id.find(L'\\', firstSlash + 1);
    if (secondSlash == std::wstring::npos) return std::nullopt;
    // For "USB\VID_0403&PID_6001\A50285BI", enumerator is "USB", hardware is "VID_0403&PID_6001"
    // and rest is "A50285BI", giving "0403:6001:A50285BI".
    const std::wstring_view hardware = std::wstring_view(id).substr(firstSlash + 1, secondSlash - firstSlash - 1);
    const std::wstring_view rest = std::wstring_view(id).substr(secondSlash + 1);
    const auto vid = hexAfter(hardware, L"VID_");
    const auto pid = hexAfter(hardware, L"PID_");
    if (!vid || !pid) return std::nullopt;
    std::wstring_view serial;
    if (enumerator == L"USB") {
        // An interface of a composite device (MI_xx) names no serial number itself.
        if (hardware.find(L"&MI_") != std::wstring_view::npos) return std::nullopt;
        serial = rest;
    } else if (enumerator == L"FTDIBUS") {
        // "VID_0403+PID_6001+A50285BIA": the serial number is the third part.
        const std::size_t plus = hardware.rfind(L'+');
        // The last '+' must come after "PID_". A missing "PID_" finds npos, which is larger than
        // any position, so it also returns none. In "VID_0403+PID_6001+A50285BIA" the serial is
        // "A50285BIA", and rest ("0000") is ignored.
        if (plus == std::wstring_view::npos || hardware.find(L"PID_") > plus) return std::nullopt;
        serial = hardware.substr(plus + 1);
    } else {
        return std::nullopt;
    }
    if (serial.empty() || serial.find(L'&') != std::wstring_view::npos || serial.find(L'\\') != std::wstring_view::npos)
        return std::nullopt;
    // Case is kept as the instance id gives it.
    const std::size_t serialAt = static_cast<std::size_t>(serial.data() - id.data());
    return *vid + L":" + *pid + L":" + std::wstring(instanceId.substr(serialAt, serial.size()));
}

std::optional<std::wstring> followedPort(const std::wstring& configured, const std::wstring& adapter,
                                         std::span<const PortIdentity> present, bool configuredPresent) {
    // Without a remembered identity there is nothing to follow.
    if (adapter.empty()) return std::nullopt;
    const auto here =
        std::find_if(present.begin(), present.end(), [&](const PortIdentity& item) { return item.port == configured; });
    // A port that is still there stays the device's own unless the system
    // says another adapter is behind it: a newcomer must never take over.
    const bool anotherAdapterHere = here != present.end() && !here->adapter.empty() && here->adapter != adapter;
    // If "COM3" is listed with the remembered adapter, or with an empty one, or is only
    // configuredPresent, the device stays. If it is listed with another adapter, or is absent, the
    // search below runs.
    if ((configuredPresent || here != present.end()) && !anotherAdapterHere) return std::nullopt;
    std::optional<std::wstring> found;
    for (const PortIdentity& item : present) {
        if (item.adapter != adapter) continue;
        // found is set by the first match, so a second port with the same identity ends the search
        // with none.
        if (found) return std::nullopt;  // two ports claim it: no guess
        found = item.port;
    }
    return found;
}

std::optional<PortIdentity> comPortIdentity(std::wstring_view friendlyName, std::wstring_view instanceId) {
    std::optional<std::wstring> port = portFromFriendlyName(friendlyName);
    if (!port) return std::nullopt;
    // A port is still returned when its instance id yields no identity, with an empty adapter.
    return PortIdentity{std::move(*port), adapterIdentityFromInstanceId(instanceId).value_or(std::wstring())};
}

std::optional<PortIdentity> portsClassIdentity(std::wstring_view portName, std::wstring_view instanceId) {
    // Only "COM" followed by one or more digits passes, so "COM" alone and "COM7A" give none.
    if (portName.size() < 4 || portName.substr(0, 3) != L"COM") return std::nullopt;
    if (!std::all_of(portName.begin() + 3, portName.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return std::nullopt;
    return PortIdentity{std::wstring(portName), adapterIdentityFromInstanceId(instanceId).value_or(std::wstring())};
}

// first keeps its order and entries. An entry of more is appended only for a port not yet held, so
// on a shared port the adapter from first is kept, and a port repeated within more is added once.
std::vector<PortIdentity> withPortsOf(std::vector<PortIdentity> first, std::span<const PortIdentity> more) {
    for (const PortIdentity& item : more)
        if (std::none_of(first.begin(), first.end(), [&](const PortIdentity& had) { return had.port == item.port; }))
            first.push_back(item);
    return first;
}

}  // namespace tessaly::shell
