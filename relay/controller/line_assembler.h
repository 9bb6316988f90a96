// LineAssembler: cuts the byte stream of one controller into lines ended by
// carriage return and line feed, carrying an unfinished line from one read to
// the next. A bare line feed or a lone carriage return is an ordinary character.
// Platform-free; one assembler per serial link, used by one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skerrit::controller {

class LineAssembler {
public:
    // Longest carried fragment. A controller that never ends its line cannot
    // make it grow further: the rest of such a line is dropped, and so is the
    // line itself when its end arrives.
    static constexpr std::size_t kMaxFragment = 4096;

    LineAssembler() { fragment_.reserve(kMaxFragment); }

    // Takes the bytes of one read and calls `onLine(std::string_view)` for
    // every non-empty line completed by them, in order, without its line end.
    // A line end split over two reads still ends the line.
    template <typename OnLine>
    void feed(std::string_view bytes, OnLine&& onLine) {
        for (const char c : bytes) {
            if (c == '\n' && lastWasCr_) {
                if (!overflow_) {
                    fragment_.pop_back();  // the carriage return
                    if (!fragment_.empty()) onLine(std::string_view(fragment_));
                }
                fragment_.clear();
                overflow_ = false;
                lastWasCr_ = false;
                continue;
            }
            lastWasCr_ = c == '\r';
            if (overflow_) continue;
            if (fragment_.size() >= kMaxFragment) {
                overflow_ = true;
                fragment_.clear();
                continue;
            }
            fragment_.push_back(c);
        }
    }

private:
    std::string fragment_;
    bool lastWasCr_ = false;
    bool overflow_ = false;
};

}  // namespace skerrit::controller
