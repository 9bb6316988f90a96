// Port-name text rules shared by every platform's port source.
#include "shell/port_names.h"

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
            if (endA - i != endB - j) return endA - i < endB - j;  // fewer leading zeros first
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

std::optional<std::wstring> portFromFriendlyName(std::wstring_view friendlyName) {
    if (friendlyName.size() < 4) return std::nullopt;
    const std::size_t open = friendlyName.find(L"(COM");
    if (open == std::wstring_view::npos) return std::nullopt;
    const std::size_t close = friendlyName.find(L')', open + 1);
    if (close == std::wstring_view::npos) return std::nullopt;
    return std::wstring(friendlyName.substr(open + 1, close - open - 1));
}
