// The rotated log file: see rotating_log.h.
#include "relay/service/rotating_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace skerrit::service {

// Clamping currentBytes to maxBytes keeps the subtraction from wrapping when a file is already
// past the limit: the room is then 0, so any write of one byte or more rotates. Example: max
// 1048576, current 1048000, add 600 gives room 576, and 600 > 576 rotates. A size of 0 never
// rotates.
bool logNeedsRotation(std::uintmax_t currentBytes, std::uintmax_t addBytes, std::uintmax_t maxBytes) {
    return currentBytes > 0 && addBytes > maxBytes - std::min(currentBytes, maxBytes);
}

std::vector<std::pair<std::filesystem::path, std::filesystem::path>> rotationRenames(const std::filesystem::path& log,
                                                                                     int olderFiles) {
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> renames;
    const auto numbered = [&log](int n) {
        std::filesystem::path name = log;
        name += "." + std::to_string(n);
        return name;
    };
    // With olderFiles 3 the list is (.2 to .3), (.1 to .2), then (log to .1). Each target is freed
    // before something moves onto it. An olderFiles of 0 or less gives an empty list, so the
    // rotation moves nothing.
    for (int n = olderFiles; n >= 2; --n) renames.emplace_back(numbered(n - 1), numbered(n));
    if (olderFiles >= 1) renames.emplace_back(log, numbered(1));
    return renames;
}

void stampLines(std::string_view unit, const std::tm& time, std::string& out) {
    char stamp[32];
    // The stamp is 20 characters for a four-digit year and fits the buffer. stampLength is what
    // gets appended, not a NUL-terminated length.
    const std::size_t stampLength = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &time);
    out.clear();
    bool lineStart = true;
    for (const char c : unit) {
        if (lineStart) out.append(stamp, stampLength);
        out.push_back(c);
        // The stamp goes before the first character and after every '\n', so "a\nb" becomes "S
        // a\nS b\n". An empty unit leaves out empty, with no line break added.
        lineStart = c == '\n';
    }
    if (!lineStart) out.push_back('\n');
}

RotatingLog::RotatingLog(std::filesystem::path file, LogLimits limits) : path_(std::move(file)), limits_(limits) {
    open();
}

void RotatingLog::open() {
    file_.open(path_, std::ios::binary | std::ios::app);
    std::error_code error;
    // The size comes from the file itself, so bytes from an earlier run count toward the limit. If
    // the size cannot be read, it counts as 0.
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    size_ = error ? 0 : size;
}

void RotatingLog::rotate() {
    file_.close();
    std::error_code error;
    for (const auto& [from, to] : rotationRenames(path_, limits_.olderFiles)) {
        std::filesystem::remove(to, error);
        // Failures land in error and are ignored, so a numbered file that does not exist yet is
        // simply skipped.
        std::filesystem::rename(from, to, error);
    }
    // A file that could not be moved (a reader holding it open without
    // sharing deletion) starts afresh rather than grow past the limit.
    if (std::filesystem::exists(path_, error)) {
        file_.open(path_, std::ios::binary | std::ios::trunc);
        file_.close();
    }
    // Reopening in append mode also resets size_ from the file on disk, which is 0 after a move or
    // a truncation.
    open();
}

RotatingLog::int_type RotatingLog::overflow(int_type c) {
    // Characters are only collected here. Nothing reaches the file until sync, so a unit is
    // stamped and written whole.
    if (!traits_type::eq_int_type(c, traits_type::eof())) pending_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

std::streamsize RotatingLog::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    return count;
}

// An empty pending_ returns at once, so a flush with nothing new writes no stamp.
int RotatingLog::sync() {
    if (pending_.empty()) return 0;
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // If localtime fails, the zeroed tm is stamped instead.
    if (const std::tm* converted = std::localtime(&now)) local = *converted;
    stampLines(pending_, local, stamped_);
    pending_.clear();
    // The check uses the stamped size, so the timestamps count toward maxBytes.
    if (logNeedsRotation(size_, stamped_.size(), limits_.maxBytes)) rotate();
    // If reopening failed during rotation, the unit is dropped, yet 0 still reports success to the
    // stream.
    if (!file_.is_open()) return 0;
    file_.write(stamped_.data(), static_cast<std::streamsize>(stamped_.size()));
    file_.flush();
    size_ += stamped_.size();
    return 0;
}

}  // namespace skerrit::service
