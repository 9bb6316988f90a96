// End-to-end runs of the real skerrit program: started as a process in a
// temporary folder with its config.ini, controllers on pseudo-terminals,
// frames and commands over loopback UDP, and what a user would see: standard
// output, standard error, the frames at the destinations and the exit code.
#include "tests/relay/relay_test_pty.h"
#include "tests/relay/relay_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>

namespace {

namespace fs = std::filesystem;
using relaytest::FakeController;
using relaytest::TempDir;
using relaytest::UdpPeer;
using relaytest::waitUntil;

const std::string kIdleEntryPose = "[0 0 0][0 0 0 0 0 0 0 0 0]";

class Skerrit {
public:
    Skerrit(const fs::path& dir) : dir_(dir)
    {
        const std::string out = (dir / "stdout.txt").string();
        const std::string err = (dir / "stderr.txt").string();
        const std::string where = dir.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (outFd < 0 || errFd < 0 || ::chdir(where.c_str()) != 0)
                ::_exit(127);
            ::dup2(outFd, 1);
            ::dup2(errFd, 2);
            const int nullFd = ::open("/dev/null", O_RDONLY);
            ::dup2(nullFd, 0);
            ::execl(SKERRIT_PATH, SKERRIT_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Skerrit()
    {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Skerrit(const Skerrit&) = delete;
    Skerrit& operator=(const Skerrit&) = delete;

    std::string out() const { return relaytest::readFile(dir_ / "stdout.txt"); }

    // How many threads the process runs now.
    std::size_t threadCount() const
    {
        std::size_t count = 0;
        std::error_code error;
        for (fs::directory_iterator it("/proc/" + std::to_string(pid_) + "/task", error), end; !error && it != end;
             it.increment(error))
            ++count;
        return count;
    }
    std::string err() const { return relaytest::readFile(dir_ / "stderr.txt"); }

    bool waitForOut(const std::string& text) const
    {
        return waitUntil([&] { return out().find(text) != std::string::npos || !running(); })
            && out().find(text) != std::string::npos;
    }

    bool running() const
    {
        if (exited_)
            return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }

    // The exit code once the process has ended, or -1 on time-out.
    int waitForExit() const
    {
        if (!waitUntil([&] { return !running(); }))
            return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    mutable bool exited_ = false;
    mutable int status_ = 0;
};

std::string startUpLines(int links, bool icon = false)
{
    std::string lines = "Read ConfigFile successful.\nWindow Minimize successful.\n";
    if (icon)
        lines += "Set Icon successful.\n";
    for (int i = 0; i < links; ++i)
        lines += "comms.push_back start\ncomms.push_back end\n";
    return lines + "Create Com successful\nsocket success ...\nsocket init successful.\nCreate Socket successful\n"
                   "Working.............\n";
}

// Standard output without the reader's own line, which may come before or
// after the main thread's "com thread create successful.".
std::string withoutThreadLine(std::string text)
{
    const std::string line = "com thread create successful.\n";
    const std::size_t at = text.find(line);
    if (at != std::string::npos)
        text.erase(at, line.size());
    return text;
}

class RelayEndToEnd : public testing::Test {
protected:
    // Starts skerrit on a free port with `config` ("{PORT}" stands for the
    // listening port) and waits until it works. A port taken in the meantime
    // is retried on another.
    void start(const std::string& config)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = relaytest::freeUdpPort();
            relaytest::writeFile(dir.path() / "config.ini",
                                 std::regex_replace(config, std::regex("\\{PORT\\}"), std::to_string(port)));
            relay = std::make_unique<Skerrit>(dir.path());
            ASSERT_TRUE(relay->waitForOut("Working.............\n")) << relay->out();
            if (relay->out().find("Failed bind()") == std::string::npos)
                return;
            relay.reset();
        }
        FAIL() << "no free port";
    }

    // The first datagram is discarded; a probe proves the relay is live.
    void prime(const UdpPeer& sink)
    {
        sender.sendTo(port, "primer");
        sender.sendTo(port, "probe");
        ASSERT_TRUE(sink.receive());
    }

    void sendCommand(const std::string& text) { sender.sendTo(port, text); }

    TempDir dir;
    std::uint16_t port = 0;
    std::unique_ptr<Skerrit> relay;
    UdpPeer sender;
};

TEST_F(RelayEndToEnd, InvalidConfigurationEndsAtOnce)
{
    relaytest::writeFile(dir.path() / "config.ini",
                         "[UDP SEND]\nips = 1.2.3.4,5.6.7.8\nports = 1\n[COM PORT]\nports = COM1\n[BODYIDS]\nART = 1\n");
    Skerrit relay(dir.path());
    EXPECT_EQ(relay.waitForExit(), 0);
    EXPECT_EQ(relay.out(), "[UDP SEND] ips count dont match ports count.\nConfigFile Error.\n");
    EXPECT_EQ(relay.err(), "");
}

TEST_F(RelayEndToEnd, ViewerTextsThenControllerFailure)
{
    relaytest::writeFile(dir.path() / "config.ini",
                         "[FixedViewer]\nenable = 1\npos = a,1,b\n[COM PORT]\nports = COM0\n[BODYIDS]\nART = 1\n");
    Skerrit relay(dir.path());
    EXPECT_EQ(relay.waitForExit(), 0);
    EXPECT_EQ(relay.out(), "[FixedViewer] pos data error.\n[FixedViewer] pos data error.\nConfigFile Error.\n");
}

TEST_F(RelayEndToEnd, MissingConfigFile)
{
    Skerrit relay(dir.path());
    EXPECT_EQ(relay.waitForExit(), 0);
    EXPECT_EQ(relay.out(), "ConfigFile Error.\n");
    EXPECT_EQ(relay.err(), "");
}

TEST_F(RelayEndToEnd, StartUpLinesAndExit)
{
    FakeController controller;
    start("[UDP LISTENING]\nport = {PORT}\n[COM PORT]\nports = " + controller.path()
          + ",COM150\n[BODYIDS]\nART = 1,2\n");
    const std::string out = relay->out();
    EXPECT_EQ(withoutThreadLine(out), startUpLines(2));
    EXPECT_LT(out.find("com thread create successful.\n"), out.find("Create Com successful"));
    EXPECT_EQ(relay->err(), "ERROR: Handle was not attached.Reason : COM150 not available\n");

    sendCommand("exit");  // the first datagram: discarded, not a command
    sendCommand("EXIT");
    sendCommand("exit ");
    sendCommand("exit");
    ASSERT_TRUE(relay->waitForOut("~Socket() exc\n")) << relay->out();
    EXPECT_EQ(relay->waitForExit(), 0);
    EXPECT_EQ(withoutThreadLine(relay->out()), startUpLines(2) + "receive:exit\n~Socket() exc\n");
}

TEST_F(RelayEndToEnd, IconFileAddsItsLine)
{
    // A minimal icon header: reserved 0, type 1, one image.
    relaytest::writeFile(dir.path() / "app.ico", std::string("\0\0\1\0\1\0", 6) + std::string(16, '\0'));
    FakeController controller;
    start("[UDP LISTENING]\nport = {PORT}\n[COM PORT]\nports = " + controller.path() + "\n[BODYIDS]\nART = 1\n");
    EXPECT_EQ(withoutThreadLine(relay->out()), startUpLines(1, true));
}

TEST_F(RelayEndToEnd, WorkedExampleThroughTheProgram)
{
    FakeController controller;
    UdpPeer single, listed;
    start("[UDP LISTENING]\nip = 0.0.0.0\nport = {PORT}\n"
          "[UDP SEND]\nip = 127.0.0.1\nport = " + std::to_string(single.port()) + "\n"
          "ips = 127.0.0.1\nports = " + std::to_string(listed.port()) + "\n"
          "[COM PORT]\nports = " + controller.path() + "\n[BODYIDS]\nART = 2\n[SRC_IDS]\nART = 1,2\n[DEST_ID]\nART = 3\n"
          "[FixedViewer]\nenable = 1\npos = 0,1600,0\nrot = 1,0,0,0,1,0,0,0,1\n");
    controller.send("Key1 Pressed\r\nKey3 Pressed\r\nJoystick_X 57\r\nJoystick_Y -100\r\n");
    ASSERT_TRUE(relay->waitForOut("Joystick_Y -100\r\n\n"));
    EXPECT_NE(relay->out().find("Com receive:\nKey1 Pressed\r\nKey3 Pressed\r\nJoystick_X 57\r\nJoystick_Y -100\r\n\n"),
              std::string::npos);

    const std::string p0 = "[10.5 20.5 30.5 0.0 0.0 90.0][0.0 -1.0 0.0 1.0 0.0 0.0 0.0 0.0 1.0]";
    const std::string p1 = "[100.0 200.0 300.0 1.0 2.0 3.0][1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0]";
    const std::string sixD = "6d 2 [0 1.000]" + p0 + " [1 0.950]" + p1;
    const std::string frame = "fr 1021\n6dcal 2\n" + sixD + "\n3d 0\n";
    const std::string record = "6df2 1 1 [0 1.000 6 2]" + p1 + "[5 0.57 -1.00] \r\n";

    sendCommand(frame);  // the first datagram is dropped
    sendCommand(frame);
    const std::string expected =
        "fr 1021\r\n6dcal 3\r\n6d 3 [0 1.000]" + p0 + " [1 0.950]" + p1 + " [2 1.000]" + p0 + "\r\n3d 0\r\n" + record;
    EXPECT_EQ(single.receive(), expected);
    EXPECT_EQ(listed.receive(), expected);

    controller.send("Key6 Pressed\r\nKey6 Released\r\nKey6 Pressed\r\nKey6 Released\r\n");
    ASSERT_TRUE(relay->waitForOut("Key6 Pressed\r\nKey6 Released\r\n\n"));
    // The four lines may come in one read or several; wait for the last.
    ASSERT_TRUE(waitUntil([&] {
        const std::string out = relay->out();
        std::size_t count = 0;
        for (std::size_t at = 0; (at = out.find("Key6 Released", at)) != std::string::npos; ++at)
            ++count;
        return count == 2;
    }));
    sendCommand(frame);
    const std::string viewer =
        "fr 1021\r\n6dcal 3\r\n6d 3 [0 1.000]" + p0 + " [1 0.950]" + p1 + " [2 1.000][0 1600 0][1 0 0 0 1 0 0 0 1]\r\n3d 0\r\n" + record;
    EXPECT_EQ(single.receive(), viewer);
    EXPECT_EQ(listed.receive(), viewer);
}

TEST_F(RelayEndToEnd, SeveralDestinationsAndAnUnconvertibleOne)
{
    FakeController controller;
    UdpPeer a, b, c;
    start("[UDP LISTENING]\nport = {PORT}\n[UDP SEND]\nip = 127.0.0.1\nport = " + std::to_string(a.port())
          + "\nips = 127.0.0.1,999.0.0.1,127.0.0.1\nports = " + std::to_string(b.port()) + ","
          + std::to_string(b.port()) + "," + std::to_string(c.port()) + "\n[COM PORT]\nports = " + controller.path()
          + "\n[BODYIDS]\nART = 1\n");
    sendCommand("primer");
    const std::string frame = "fr 7\r\n";
    sendCommand(frame);
    const std::string expected = "fr 7\r\n6df2 1 1 [0 -1.000 6 2]" + kIdleEntryPose + "[0 0.00 0.00] \r\n";
    EXPECT_EQ(a.receive(), expected);
    EXPECT_EQ(b.receive(), expected);
    EXPECT_EQ(c.receive(), expected);
    // 999.0.0.1 goes nowhere, not even to this host: b gets exactly one copy.
    sendCommand("fr 8");
    EXPECT_EQ(b.receive(), "fr 8\r\n6df2 1 1 [0 -1.000 6 2]" + kIdleEntryPose + "[0 0.00 0.00] \r\n");
    // Nothing is sent back to a sender that is not a destination.
    EXPECT_FALSE(sender.receive(std::chrono::milliseconds(200)));
}

TEST_F(RelayEndToEnd, CommexitFreezesControllersThenExit)
{
    FakeController controller;
    UdpPeer sink;
    start("[UDP LISTENING]\nport = {PORT}\n[UDP SEND]\nip = 127.0.0.1\nport = " + std::to_string(sink.port())
          + "\n[COM PORT]\nports = " + controller.path() + "\n[BODYIDS]\nART = 1\n");
    prime(sink);
    controller.send("Key2 Pressed\r\nJoystick_X 250\r\n");
    ASSERT_TRUE(relay->waitForOut("Joystick_X 250\r\n\n"));

    const std::size_t threads = relay->threadCount();
    sendCommand("commexit");
    EXPECT_EQ(sink.receive(), "commexit\r\n6df2 1 1 [0 -1.000 6 2]" + kIdleEntryPose + "[2 2.50 0.00] \r\n");
    ASSERT_TRUE(relay->waitForOut("receive:commexit\n"));
    // The controller reader ends; only then is later input sure to be unread.
    ASSERT_TRUE(waitUntil([&] { return relay->threadCount() == threads - 1; })) << threads;
    controller.send("Key2 Released\r\nJoystick_X 0\r\n");  // nobody reads it any more
    sendCommand("commexit");
    EXPECT_TRUE(sink.receive());
    ASSERT_TRUE(waitUntil([&] {
        const std::string out = relay->out();
        return out.find("receive:commexit\n") != out.rfind("receive:commexit\n");
    }));

    sendCommand("fr 9");
    EXPECT_EQ(sink.receive(), "fr 9\r\n6df2 1 1 [0 -1.000 6 2]" + kIdleEntryPose + "[2 2.50 0.00] \r\n");
    EXPECT_EQ(relay->out().find("Key2 Released"), std::string::npos);

    sendCommand("exit");
    EXPECT_EQ(sink.receive(), "exit\r\n6df2 1 1 [0 -1.000 6 2]" + kIdleEntryPose + "[2 2.50 0.00] \r\n");
    EXPECT_EQ(relay->waitForExit(), 0);
    EXPECT_TRUE(relay->out().ends_with("receive:commexit\nreceive:commexit\nreceive:exit\n~Socket() exc\n"))
        << relay->out();
}

TEST_F(RelayEndToEnd, UnpluggedControllerKeepsItsLastValues)
{
    FakeController first, second;
    UdpPeer sink;
    start("[UDP LISTENING]\nport = {PORT}\n[UDP SEND]\nip = 127.0.0.1\nport = " + std::to_string(sink.port())
          + "\n[COM PORT]\nports = " + first.path() + "," + second.path() + "\n[BODYIDS]\nART = 1,1\n");
    prime(sink);
    first.send("Key1 Pressed\r\n");
    ASSERT_TRUE(relay->waitForOut("Key1 Pressed"));
    first.hangUp();
    second.send("Key5 Pressed\r\n");
    ASSERT_TRUE(relay->waitForOut("Key5 Pressed"));
    sendCommand("fr 1");
    EXPECT_EQ(sink.receive(), "fr 1\r\n6df2 2 2 [0 -1.000 6 2]" + kIdleEntryPose + "[1 0.00 0.00] [1 -1.000 6 2]"
                                  + kIdleEntryPose + "[16 0.00 0.00] \r\n");
    sendCommand("exit");
    EXPECT_EQ(relay->waitForExit(), 0);
}

TEST_F(RelayEndToEnd, PortInUseIsReportedAndRelayingStops)
{
    UdpPeer holder;  // holds the listening port on the loopback address
    FakeController controller;
    relaytest::writeFile(dir.path() / "config.ini", "[UDP LISTENING]\nport = " + std::to_string(holder.port())
                                                        + "\n[COM PORT]\nports = " + controller.path()
                                                        + "\n[BODYIDS]\nART = 1\n");
    Skerrit relay(dir.path());
    ASSERT_TRUE(relay.waitForOut("Working.............\n"));
    EXPECT_EQ(withoutThreadLine(relay.out()),
              "Read ConfigFile successful.\nWindow Minimize successful.\ncomms.push_back start\ncomms.push_back end\n"
              "Create Com successful\nsocket success ...\n Failed bind() \nsocket init successful.\n"
              "Create Socket successful\nWorking.............\n");
    EXPECT_TRUE(relay.running());  // nothing can reach it any more; it runs until killed
}

}
