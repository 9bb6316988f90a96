// The three private-profile (INI) functions with the Windows semantics, on a
// file given by path: names match without regard to letter case, the first
// section and the first key of a name win, blanks around names and values are
// removed, one pair of outer quotes is stripped and only lines starting with ';'
// are comments. Implemented over plain files on Linux (profile_file.cpp): UTF-8
// text with CR LF line ends, and a file that starts with a UTF-16LE byte-order
// mark (as Windows writes them) is read and written back in UTF-16LE; and
// by the system's own functions on Windows. Must never depend on the settings
// keys above it or on any toolkit.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tessaly::settings {

// The value of key in section, or defaultValue (trailing spaces removed) when
// absent, cut to bufferSize - 1 characters (nothing for a buffer size of 0). A
// null section or key gives the default.
std::wstring getPrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                     std::size_t bufferSize, const std::wstring& path);

// The value of key as an integer: optional sign, then decimal digits or 0x and
// hexadecimal digits, reading stops at the first other character; no digits
// give 0; an absent key or an empty value gives defaultValue.
int getPrivateProfileInt(const wchar_t* section, const wchar_t* key, int defaultValue, const std::wstring& path);

// Sets key in section to value, keeping every other line. A new key goes after
// the section's last entry, a missing section is appended at the end of the
// file. A null value deletes the key, a null key deletes the whole section.
// Returns false, leaving the file as it was, when the file cannot be written or
// a name or value would break the file's structure (a line break, '=' in a key,
// ']' in a section name).
bool writePrivateProfileString(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                               const std::wstring& path);

// Told of every write to a profile file that did not reach it (a failed
// replacement, a file that could not be read and so is not overwritten, or
// the system's write refusing): the file's path and the system's reason.
// Names or values refused for the file's structure are not reported. One
// observer for the process; an empty function removes it. Same thread as the
// profile calls.
using ProfileWriteFailure = std::function<void(const std::wstring& path, const std::string& reason)>;
void setProfileWriteFailureObserver(ProfileWriteFailure observer);

// Groups the profile calls on one file made while it lives into a single
// replacement of the file: reads see the earlier writes, and the file is
// written once, atomically, when the outermost batch ends. Nothing is written
// when no call changed anything. Where the system's own functions are used,
// a batch changes nothing. Same thread as the profile calls.
// If that replacement fails the file keeps its old content. Batches on the same
// path may nest; only the outermost one writes.
class ProfileBatch {
public:
    explicit ProfileBatch(const std::wstring& path);
    ~ProfileBatch();
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;

private:
    std::wstring path_;
};

}  // namespace tessaly::settings
