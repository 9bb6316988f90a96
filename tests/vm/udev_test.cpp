// The udev rule we ship for /dev/uinput, applied by a real udevd in the guest
// (udev unpacked by scripts/vm/prepare; the guest's writes go to its tmpfs):
// when udevd starts (static node) and after an "add" event for uinput the
// node has the group and mode the rule names, and carries the tags it adds.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>

#include "tests/shell/qt/qt_test_support.h"
#include "tests/vm/vm_support.h"

using namespace tessaly::shell;

namespace {

using namespace vmtest;

const fs::path kUdev = fs::path(VM_DIR) / "udev";
const fs::path kRule = fs::path(SOURCE_DIR) / "packaging/linux/60-tessaly-uinput.rules";

// What the rule's lines for uinput assign.
struct Promise {
    std::string group;
    std::string mode;
    std::vector<std::string> tags;
};

Promise promiseOf(const std::string& rules) {
    Promise promise;
    std::istringstream lines(rules);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#' || line.find("KERNEL==\"uinput\"") == std::string::npos) continue;
        if (std::regex_search(line, match, std::regex(R"(GROUP=\"([^\"]+)\")"))) promise.group = match[1];
        if (std::regex_search(line, match, std::regex(R"(MODE=\"([0-7]+)\")"))) promise.mode = match[1];
        static const std::regex tag(R"(TAG\+=\"([^\"]+)\")");
        for (auto it = std::sregex_iterator(line.begin(), line.end(), tag); it != std::sregex_iterator(); ++it)
            promise.tags.push_back((*it)[1]);
    }
    return promise;
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GuestUdev, ShippedRuleAppliedByUdevd) {
    SKIP_WITHOUT_REAL_KERNEL();
    if (!fs::exists(kUdev / "bin/udevadm")) GTEST_SKIP() << "udev is not unpacked (scripts/vm/prepare)";
    const Promise promise = promiseOf(qttest::readFile(kRule));
    ASSERT_TRUE(!promise.group.empty() || !promise.mode.empty() || !promise.tags.empty())
        << "no assignment for uinput in " << kRule;

    // The guest's own /etc and /run (tmpfs over this machine's files).
    if (!promise.group.empty() && ::getgrnam(promise.group.c_str()) == nullptr) {
        ASSERT_EQ(run("groupadd -r " + promise.group), 0);
    }
    fs::create_directories("/etc/udev/rules.d");
    fs::copy_file(kRule, "/etc/udev/rules.d/" + kRule.filename().string(), fs::copy_options::overwrite_existing);
    ASSERT_EQ(::chown("/dev/uinput", 0, 0), 0);
    ASSERT_EQ(::chmod("/dev/uinput", 0600), 0);
    // What the node shows against what the rule promises.
    const auto expectPromised = [&](const char* when) {
        SCOPED_TRACE(when);
        struct stat node {};
        ASSERT_EQ(::stat("/dev/uinput", &node), 0);
        if (!promise.group.empty()) {
            const group* wanted = ::getgrnam(promise.group.c_str());
            ASSERT_NE(wanted, nullptr);
            EXPECT_EQ(node.st_gid, wanted->gr_gid) << "group of /dev/uinput";
        }
        if (!promise.mode.empty()) {
            EXPECT_EQ(node.st_mode & 07777, std::strtoul(promise.mode.c_str(), nullptr, 8)) << "mode of /dev/uinput";
        }
    };
    fs::create_symlink(kUdev / "bin/udevadm", "/run/systemd-udevd");
    // The guest's command runs in a chroot of the machine's root, which
    // udevadm refuses to act in unless told.
    ::setenv("SYSTEMD_IGNORE_CHROOT", "1", 1);
    const std::string udevadm = (kUdev / "bin/udevadm").string();
    ASSERT_EQ(run("/run/systemd-udevd --daemon"), 0);
    ASSERT_EQ(run(udevadm + " settle --timeout=60"), 0);
    // A static node (made at boot, before the module loads) gets its group
    // and mode when udevd starts.
    if (qttest::readFile(kRule).find("static_node=uinput") != std::string::npos) expectPromised("at udevd's start");

    // The add event of the device (as when the module loads): the node is
    // reset first so that only the rule can set it again.
    ASSERT_EQ(::chown("/dev/uinput", 0, 0), 0);
    ASSERT_EQ(::chmod("/dev/uinput", 0600), 0);
    ASSERT_EQ(run(udevadm + " trigger --action=add --settle /sys/devices/virtual/misc/uinput"), 0);
    ASSERT_EQ(run(udevadm + " settle --timeout=60"), 0);
    expectPromised("after the add event");
    if (!promise.tags.empty()) {
        const std::string tagsFile = "/run/tags.txt";
        run(udevadm + " info --query=property /dev/uinput > " + tagsFile);
        const std::string properties = qttest::readFile(tagsFile);
        for (const std::string& tag : promise.tags)
            EXPECT_NE(properties.find(":" + tag + ":"), std::string::npos) << tag << "\n" << properties;
    }
    run(udevadm + " control --exit");
}

}  // namespace
