// Whole-file reading and atomic replacement for the profile files. One file
// per platform beside this header (file_replace_posix.cpp). Must never depend
// on the INI format or the settings keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly::settings {

enum class FileReadResult {
    Read,        // contents holds the whole file
    Absent,      // no such file (its folder may be missing too); contents empty
    Unreadable,  // exists but cannot be read, is not a regular file, or is too large
};

// Files larger than this are treated as unreadable rather than loaded.
inline constexpr std::size_t kMaxProfileFileSize = 16 * 1024 * 1024;

FileReadResult readWholeFile(const std::string& path, std::string& contents);

// Replaces path with contents so that readers see either the old file or the
// new one, never a mix or a truncated file: the bytes go to a temporary file in
// the same folder, are flushed to disk, and the temporary file is renamed over
// path. A symbolic link at path is followed, so its target is replaced. An
// existing file's permission bits are kept, and a file without write
// permission is not replaced. Returns false, with no temporary
// file left behind and the old file untouched, on any failure; errno then
// says why.
bool replaceFile(const std::string& path, std::string_view contents);

// A save killed between creating its temporary file ("<file>.tmp-<pid>-<n>")
// and the rename leaves that file behind. Removes the temporary files of path
// (of its target when path is a symbolic link) whose process is gone; a
// running process's file is left to it. Run once at start.
void removeStaleTemporaries(const std::string& path);

}  // namespace tessaly::settings
