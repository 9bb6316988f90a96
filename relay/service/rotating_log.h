// RotatingLog: the relay's lines appended to a file that never grows past a
// limit: before a write would pass it, the file becomes <name>.1 (the older
// ones <name>.2 and so on, the oldest dropped) and a new file starts. Each
// line starts with the local date and time. Portable (std::filesystem);
// written by one thread at a time.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skerrit::service {

struct LogLimits {
    std::uintmax_t maxBytes = 1 << 20;  // per file
    int olderFiles = 4;                 // <name>.1 .. <name>.4 besides <name>
};

// True when `addBytes` more would take a file of `currentBytes` past
// `maxBytes`. A file with nothing in it takes any write, so that one long
// unit is written rather than rotated for ever.
bool logNeedsRotation(std::uintmax_t currentBytes, std::uintmax_t addBytes, std::uintmax_t maxBytes);

// The renames that rotate `log`, in the order to do them (each target is
// removed first): the oldest kept file's name first, the file itself last.
std::vector<std::pair<std::filesystem::path, std::filesystem::path>> rotationRenames(const std::filesystem::path& log,
                                                                                     int olderFiles);

// `unit` with "YYYY-MM-DD hh:mm:ss " before each of its lines, in `out`
// (cleared first). A unit without a final line break gets one.
void stampLines(std::string_view unit, const std::tm& time, std::string& out);

class RotatingLog : public std::streambuf {
public:
    RotatingLog(std::filesystem::path file, LogLimits limits);
    // False when the file could not be opened: then lines are lost.
    bool isOpen() const { return file_.is_open(); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;  // one unit: stamped, rotated when due, written

private:
    void open();
    void rotate();

    std::filesystem::path path_;
    LogLimits limits_;
    std::ofstream file_;
    std::uintmax_t size_ = 0;
    std::string pending_;
    std::string stamped_;
};

}  // namespace skerrit::service
