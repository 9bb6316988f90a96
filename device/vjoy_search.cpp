// The search order of the vJoy interface library; see vjoy_search.h.
#include "device/vjoy_search.h"

#include "device/dynlib.h"
#include "text/wide_text.h"

namespace tessaly::device {

namespace {

// The longest folder taken, as on Windows (MAX_PATH): a longer one cannot
// name a loadable file there anyway.
constexpr std::size_t folderLimit = 260;

// A folder that is absent, empty, or 260 characters or longer gives no candidate. For example, a
// 300-character VJOY_SDK_DIR drops both of its sub-folder paths, and the bare name alone stays.
bool usable(const std::optional<std::string>& folder) {
    return folder && !folder->empty() && folder->size() < folderLimit;
}

// folder + separator + file, with the separator of the folder's own kind.
std::string inFolder(std::string folder, const std::string& file) {
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    // Trailing separators are stripped, but a lone "/" is kept. Any backslash in the folder picks
    // a backslash, so "C:\vJoy\" becomes "C:\vJoy\" + file. "/opt/vjoy/" becomes "/opt/vjoy/" +
    // file, and "C:/vJoy" also joins with '/'.
    const char separator = folder.find('\\') != std::string::npos ? '\\' : '/';
    return folder + separator + file;
}

}  // namespace

// SearchPath breaks out of the switch so that it shares the fallback text below, which also
// answers any value outside the enum.
std::wstring vjoyPlaceText(const VJoyLibraryPlace& place) {
    switch (place.kind) {
    case VJoyPlaceKind::ProgramFolder:
        return L"程序目录 " + place.where;
    case VJoyPlaceKind::InstallerFolder:
        return L"vJoy安装目录 " + place.where;
    case VJoyPlaceKind::SdkFolder:
        return L"VJOY_SDK_DIR " + place.where;
    case VJoyPlaceKind::SearchPath:
        break;
    }
    return L"系统搜索路径";
}

namespace {

// The folder or path is kept as wide text in the location, and the place text is made from that
// same location, so log lines and reports name the place identically.
VJoyLibraryCandidate candidate(std::string path, VJoyPlaceKind kind, const std::string& where, const char* kindName) {
    const VJoyLibraryPlace location{kind, fromUtf8(where)};
    return {std::move(path), location, vjoyPlaceText(location), kindName};
}

}  // namespace

// The bare file name is always appended last, so the list is never empty. Nothing usable gives one
// entry, and everything usable gives five: program folder, installer folder, x86, x64, search
// path.
std::vector<VJoyLibraryCandidate> vjoyLibraryCandidates(const VJoyLibraryPlaces& places, const std::string& fileName) {
    std::vector<VJoyLibraryCandidate> candidates;
    if (usable(places.programFolder))
        candidates.push_back(candidate(inFolder(*places.programFolder, fileName), VJoyPlaceKind::ProgramFolder,
                                       *places.programFolder, "program folder"));
    if (usable(places.installerFolder))
        candidates.push_back(candidate(inFolder(*places.installerFolder, fileName), VJoyPlaceKind::InstallerFolder,
                                       *places.installerFolder, "vJoy installer folder"));
    if (usable(places.sdkFolder)) {
        // Unlike the other two kinds, each SDK candidate records the full path tried as its
        // "where", not the folder itself.
        for (const char* sub : {"x86", "x64"}) {
            const std::string path = joinLibraryPath(*places.sdkFolder, sub, fileName);
            candidates.push_back(candidate(path, VJoyPlaceKind::SdkFolder, path, "VJOY_SDK_DIR"));
        }
    }
    candidates.push_back(candidate(fileName, VJoyPlaceKind::SearchPath, {}, "system search path"));
    return candidates;
}

}  // namespace tessaly::device
