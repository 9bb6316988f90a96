// Console output: see console_output.h.
#include "relay/setup/console_output.h"

#include <mutex>

namespace skerrit::setup {

namespace {
std::mutex& outputMutex() {
    // Never destroyed: detached worker threads may still print while the process ends.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}
}  // namespace

void printLine(std::ostream& out, std::string_view text) {
    std::lock_guard lock(outputMutex());
    out << text << '\n';
    out.flush();
}

void printText(std::ostream& out, std::string_view text) {
    std::lock_guard lock(outputMutex());
    out << text;
    out.flush();
}

}  // namespace skerrit::setup
