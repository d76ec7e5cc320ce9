// Ports that are serial servers on the network: "tcp://HOST:PORT" where a
// device path would stand. The serial library against sockets the test
// holds, the port object and the command line against the simulator
// serving over TCP.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qtcore/qtcoreplatform.h"
#include "serial/ccomm.h"
#include "serial/global.h"
#include "serial/pcomm_posix.h"
#include "serial/portmap.h"
#include "serial/tcpline.h"
#include "tests/support/cliprocess.h"
#include "tests/support/fakes.h"
#include "tests/support/simprocess.h"

#ifndef TRM_CLI_PATH
#error "TRM_CLI_PATH must name the command line executable"
#endif

namespace {

// A TCP socket on the loopback address at a port the system chose; it
// listens only when asked.
class LoopbackSocket {
public:
    LoopbackSocket() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~LoopbackSocket() {
        for (int fd : clients_)
            close(fd);
        if (fd_ >= 0)
            close(fd_);
    }
    int Port() const { return port_; }
    std::string Address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
    bool Listen(int backlog) { return listen(fd_, backlog) == 0; }
    // A connection waiting to be accepted; -1 when none is.
    int AcceptNow() {
        struct pollfd pfd = {fd_, POLLIN, 0};
        return poll(&pfd, 1, 0) == 1 ? accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }
    // Connects clients of its own until the accept queue is full and the
    // system drops further connection requests unanswered: a server that is
    // there but does not answer. False if the queue never fills.
    bool FillAcceptQueue() {
        for (int i = 0; i < 16; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            clients_.push_back(fd);
            struct sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port_));
            if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                continue;
            if (errno != EINPROGRESS)
                return false;
            // On the loopback a connection that is taken is taken at once.
            struct pollfd pfd = {fd, POLLOUT, 0};
            if (poll(&pfd, 1, 500) == 0)
                return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

// A library whose port 20 stands for the given device text.
std::unique_ptr<PosixPComm> LibraryWith(const std::string& device, int connectTimeoutMs = 3000) {
    return std::make_unique<PosixPComm>([device](int port) { return port == 20 ? device : std::string(); },
                                        connectTimeoutMs);
}

TEST(NetworkAddress, ReadFromTheDeviceText) {
    const struct {
        const char* text;
        const char* host;  // nullptr: refused
        int port;
    } cases[] = {
        {"tcp://10.0.0.50:4001", "10.0.0.50", 4001},
        {"tcp://serial-server.plant:1", "serial-server.plant", 1},
        {"tcp://[fe80::1]:65535", "fe80::1", 65535},
        {"tcp://10.0.0.50", nullptr, 0},
        {"tcp://10.0.0.50:", nullptr, 0},
        {"tcp://:4001", nullptr, 0},
        {"tcp://10.0.0.50:0", nullptr, 0},
        {"tcp://10.0.0.50:65536", nullptr, 0},
        {"tcp://10.0.0.50:069537", nullptr, 0},  // 69537 wraps to 4001 in 16 bits
        {"tcp://10.0.0.50:-1", nullptr, 0},
        {"tcp://10.0.0.50:+4001", nullptr, 0},
        {"tcp://10.0.0.50:4001x", nullptr, 0},
        {"tcp://10.0.0.50:4001/", nullptr, 0},
        {"tcp://10.0.0.50: 4001", nullptr, 0},
        {"tcp://user@10.0.0.50:4001", nullptr, 0},
        {"tcp://fe80::1:4001", nullptr, 0},  // an IPv6 host needs brackets
        {"tcp://[fe80::1]4001", nullptr, 0},
        {"tcp://[fe80::1:4001", nullptr, 0},
        {"/dev/ttyUSB0", nullptr, 0},
        {"10.0.0.50:4001", nullptr, 0},  // no scheme: a path, not an address
    };
    for (const auto& c : cases) {
        const auto a = portmap::ParseNetworkAddress(c.text);
        ASSERT_EQ(a.has_value(), c.host != nullptr) << c.text;
        if (a) {
            EXPECT_EQ(a->host, c.host) << c.text;
            EXPECT_EQ(a->port, c.port) << c.text;
            EXPECT_EQ("tcp://" + portmap::HostPort(*a), c.text);
        }
    }
    // The simulator listens at HOST:PORT, where 0 picks a free port.
    EXPECT_EQ(portmap::ParseHostPort("127.0.0.1:0", 0)->port, 0);
    EXPECT_FALSE(portmap::ParseHostPort("127.0.0.1:0", 1));
    EXPECT_EQ(portmap::ParseHostPort("tcp://127.0.0.1:4001", 0)->host, "127.0.0.1");
}

// Texts that name the port of a listening socket in a way a lenient reader
// would take: none of them may reach it.
TEST(TcpLine, MalformedAddressesAreRefusedWithoutConnecting) {
    LoopbackSocket server;
    ASSERT_TRUE(server.Listen(8));
    const std::string p = std::to_string(server.Port());
    const std::string texts[] = {
        "tcp://127.0.0.1:" + p + "x",
        "tcp://127.0.0.1:" + p + "/",
        "tcp://127.0.0.1: " + p,
        "tcp://127.0.0.1:" + std::to_string(server.Port() + 65536),
        "tcp://127.0.0.1:0" + p,  // more than five digits
        "tcp://127.0.0.1",
        "tcp://:" + p,
    };
    for (const std::string& text : texts) {
        auto lib = LibraryWith(text);
        EXPECT_TRUE(lib->IsNetworkPort(20)) << text;
        EXPECT_EQ(lib->sio_open(20), pcomm::kBadPort) << text;
        EXPECT_EQ(lib->sio_read(20, nullptr, 0), pcomm::kNotOpen) << text;
    }
    EXPECT_EQ(server.AcceptNow(), -1) << "a malformed address reached the server";
}

TEST(TcpLine, WhyAConnectionFails) {
    LoopbackSocket bound;  // bound, never listening: the port is refused
    auto refused = LibraryWith(bound.Address());
    EXPECT_EQ(refused->sio_open(20), pcomm::kRefused);

    LoopbackSocket full;  // listening, but no room for another connection
    ASSERT_TRUE(full.Listen(0));
    ASSERT_TRUE(full.FillAcceptQueue());
    auto silent = LibraryWith(full.Address(), 300);
    EXPECT_EQ(silent->sio_open(20), pcomm::kTimedOut);

    // A name reserved never to resolve.
    auto unknown = LibraryWith("tcp://no-such-server.invalid:4001");
    EXPECT_EQ(unknown->sio_open(20), pcomm::kUnknownHost);

    // After any refusal the port is not open.
    EXPECT_EQ(refused->sio_write(20, reinterpret_cast<const uint8_t*>("x"), 1), pcomm::kNotOpen);
    EXPECT_EQ(silent->sio_getbaud(20), pcomm::kNotOpen);
    EXPECT_EQ(unknown->sio_read(20, nullptr, 0), pcomm::kNotOpen);
}

// A resolver that answers only when the test lets it (or after 10 s): a
// name server that does not answer.
struct StuckResolver {
    static std::mutex mutex;
    static std::condition_variable changed;
    static bool released, called, ended;
    static int Resolve(const char*, const char* service, const struct addrinfo* hints, struct addrinfo** result) {
        std::unique_lock<std::mutex> lock(mutex);
        called = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [] { return released; });
        lock.unlock();
        // An answer after the caller gave up must still be freed.
        const int status = getaddrinfo("127.0.0.1", service, hints, result);
        lock.lock();
        ended = true;
        changed.notify_all();
        return status;
    }
};
std::mutex StuckResolver::mutex;
std::condition_variable StuckResolver::changed;
bool StuckResolver::released = false, StuckResolver::called = false, StuckResolver::ended = false;

TEST(TcpLine, HostNamesAreLookedUpWithinTheConnectLimit) {
    LoopbackSocket server;
    ASSERT_TRUE(server.Listen(4));
    const std::string port = std::to_string(server.Port());
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        auto lib = LibraryWith("tcp://" + host + ":" + port);
        EXPECT_EQ(lib->sio_open(20), 0) << host;
        const int far = server.AcceptNow();
        EXPECT_GE(far, 0) << host;
        if (far >= 0)
            close(far);
        lib->sio_close(20);
    }

    tcpline::SetResolver(&StuckResolver::Resolve);
    auto stuck = LibraryWith("tcp://stuck-server.test:" + port, 300);
    const int result = stuck->sio_open(20);
    std::unique_lock<std::mutex> lock(StuckResolver::mutex);
    EXPECT_TRUE(StuckResolver::called);
    EXPECT_FALSE(StuckResolver::ended) << "the open waited for the lookup to end";
    EXPECT_EQ(result, pcomm::kUnknownHost);
    EXPECT_EQ(server.AcceptNow(), -1);
    // The abandoned lookup ends after the open and frees what it found.
    StuckResolver::released = true;
    StuckResolver::changed.notify_all();
    StuckResolver::changed.wait_for(lock, std::chrono::seconds(10), [] { return StuckResolver::ended; });
    EXPECT_TRUE(StuckResolver::ended);
    lock.unlock();
    tcpline::SetResolver(nullptr);
    EXPECT_EQ(stuck->sio_read(20, nullptr, 0), pcomm::kNotOpen);
}

// An open connection to a socket the test holds as the server's side.
struct TcpConnected : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(server.Listen(4));
        lib = LibraryWith(server.Address());
        ASSERT_EQ(lib->sio_open(20), 0);
        far = server.AcceptNow();
        ASSERT_GE(far, 0);
    }
    void TearDown() override {
        if (far >= 0)
            close(far);
    }
    // Reads until something other than "nothing yet" comes.
    int ReadSomething(uint8_t* buffer, int length) {
        int n = 0;
        WaitUntil([&] { return (n = lib->sio_read(20, buffer, length)) != 0; }, 3000);
        return n;
    }
    LoopbackSocket server;
    std::unique_ptr<PosixPComm> lib;
    int far = -1;
};

TEST_F(TcpConnected, BytesPassBothWaysAndLineSettingsStayHere) {
    Global::InitLineTables();
    // Before a rate is asked there is none to report.
    EXPECT_LT(lib->sio_getbaud(20), 1);
    EXPECT_EQ(lib->sio_ioctl(20, Global::BaudToCode(19200), Global::kParityEven | Global::kDataBits8), 0);
    EXPECT_EQ(lib->sio_flowctrl(20, Global::kFlowHardware), 0);
    EXPECT_EQ(lib->sio_DTR(20, 1), 0);
    EXPECT_EQ(lib->sio_RTS(20, 0), 0);
    EXPECT_EQ(lib->sio_getbaud(20), 19200);
    EXPECT_EQ(lib->sio_ioctl(20, -7, 0), pcomm::kBadParameter);
    EXPECT_EQ(lib->sio_getbaud(20), 19200);
    // Nothing of the settings went over the connection.
    uint8_t buf[64];
    EXPECT_EQ(recv(far, buf, sizeof buf, MSG_DONTWAIT), -1);

    EXPECT_EQ(lib->sio_read(20, buf, sizeof buf), 0);  // nothing waiting: no block
    const ByteArray request = Framed("01 03 00 28 00 01");
    EXPECT_EQ(lib->sio_write(20, request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
    ASSERT_EQ(recv(far, buf, sizeof buf, 0), static_cast<ssize_t>(request.size()));
    EXPECT_EQ(ByteArray(buf, buf + request.size()), request);

    const ByteArray answer = Framed("01 03 02 00 EB");
    ASSERT_EQ(send(far, answer.data(), answer.size(), 0), static_cast<ssize_t>(answer.size()));
    ByteArray got;
    WaitUntil(
        [&] {
            const int n = lib->sio_read(20, buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
            return got.size() >= answer.size() || n < 0;
        },
        3000);
    EXPECT_EQ(got, answer);
    EXPECT_EQ(lib->sio_close(20), 0);
    EXPECT_EQ(lib->sio_close(20), pcomm::kNotOpen);
}

TEST_F(TcpConnected, ServerClosingIsTheDeviceGoneAfterItsLastBytes) {
    const ByteArray last = Framed("01 03 02 00 EB");
    ASSERT_EQ(send(far, last.data(), last.size(), 0), static_cast<ssize_t>(last.size()));
    close(far);
    far = -1;
    uint8_t buf[64];
    ASSERT_EQ(ReadSomething(buf, sizeof buf), static_cast<int>(last.size()));
    EXPECT_EQ(ByteArray(buf, buf + last.size()), last);
    EXPECT_EQ(ReadSomething(buf, sizeof buf), pcomm::kDeviceGone);
    EXPECT_EQ(lib->sio_read(20, buf, sizeof buf), pcomm::kDeviceGone);  // and stays gone
}

TEST_F(TcpConnected, WritingToAClosedServerIsTheDeviceGone) {
    close(far);
    far = -1;
    // The first write may still be taken; the server's reset then ends the
    // connection. A broken pipe must not end the program.
    const uint8_t byte = 0x01;
    int result = 0;
    WaitUntil([&] { return (result = lib->sio_write(20, &byte, 1)) < 0; }, 3000);
    EXPECT_EQ(result, pcomm::kDeviceGone);
}

// ---- the simulator serving over TCP ----

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A settings file with one [Ports] entry.
QString PortsFile(const QTemporaryDir& dir, const std::string& entry) {
    return WriteSettings(dir, "[Ports]\n" + entry + "\n");
}

SimProcess TcpSim(QStringList more = {}) { return SimProcess(QStringList{"--tcp", "127.0.0.1:0"} << more); }

TEST(SimOverTcp, CommandLineReadsAndWrites) {
    SimProcess sim({"--tcp", "127.0.0.1:0", "--temp", "3=-7.5", "--baud", "19200"});
    const std::string address = sim.Announced();
    ASSERT_EQ(address.rfind("tcp://127.0.0.1:", 0), 0u) << address;
    EXPECT_EQ(sim.Port(), 0);  // nothing published as a COM number
    const QStringList port = {"--port", QString::fromStdString(address), "--baud", "19200"};

    CliRun r = Cli(port + QStringList{"read", "temps"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "CH1=23.5 CH2=24.0 CH3=-7.5 CH4=25.0")) << r.out;

    r = Cli(port + QStringList{"write", "offset", "2", "-1.5"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, ": taken")) << r.out;
    r = Cli(port + QStringList{"read", "offset", "2"});
    EXPECT_TRUE(Contains(r.out, "offset_ch2: -1.5")) << r.out << r.err;

    // The same server as a [Ports] entry of the user's settings.
    QTemporaryDir config;
    PortsFile(config, "COM20=" + address);
    r = Cli({"--port", "COM20", "--baud", "19200", "read", "temp", "3"}, CliEnv::Config(config.path()));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "temperature_ch3: -7.5")) << r.out;
}

TEST(SimOverTcp, PortObjectOpensASettingsEntryAndExchangesAFrame) {
    SimProcess sim = TcpSim();
    ASSERT_EQ(sim.Announced().rfind("tcp://", 0), 0u) << sim.Announced();
    QTemporaryDir dir;
    QtSettingsStore settings(PortsFile(dir, "COM20=" + sim.Announced()));
    PosixPComm lib(portmap::OverridesFrom(settings));
    EXPECT_TRUE(lib.IsNetworkPort(20));
    EXPECT_FALSE(lib.IsNetworkPort(21));

    SystemClock clock;
    QtTimer poll;
    cComm comm(lib, clock);
    comm.InitObject(poll);
    int frames = 0;
    comm.OnComm.Listen([&] { ++frames; });
    ASSERT_EQ(comm.OpenComm(20, 9600, 0, 0), 0) << comm.LastRefusal();
    EXPECT_EQ(lib.sio_getbaud(20), 9600);
    comm.SendData(Framed("01 03 00 28 00 01"));
    ASSERT_TRUE(WaitUntil([&] { return frames > 0; }, 3000));
    EXPECT_EQ(rtu::GetHEXString(comm.GetData()), rtu::GetHEXString(Framed("01 03 02 00 EB")));
    comm.CloseComm();
}

TEST(SimOverTcp, UnplugEndsTheConnectionAndPlugListensAgain) {
    SimProcess sim = TcpSim();
    auto lib = LibraryWith(sim.Announced());
    ASSERT_EQ(lib->sio_open(20), 0);
    uint8_t buf[64];
    ASSERT_TRUE(sim.Command("unplug"));
    int n = 0;
    WaitUntil([&] { return (n = lib->sio_read(20, buf, sizeof buf)) != 0; }, 3000);
    EXPECT_EQ(n, pcomm::kDeviceGone);
    lib->sio_close(20);
    EXPECT_EQ(lib->sio_open(20), pcomm::kRefused);  // nobody listens while unplugged

    ASSERT_TRUE(sim.Command("plug"));
    ASSERT_EQ(lib->sio_open(20), 0);  // the same address again
    Global::InitLineTables();
    ASSERT_EQ(lib->sio_ioctl(20, Global::BaudToCode(9600), Global::kDataBits8), 0);
    const ByteArray request = Framed("01 03 00 28 00 01");
    ASSERT_EQ(lib->sio_write(20, request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
    ByteArray got;
    const ByteArray answer = Framed("01 03 02 00 EB");
    WaitUntil(
        [&] {
            const int r = lib->sio_read(20, buf, sizeof buf);
            if (r > 0)
                got.insert(got.end(), buf, buf + r);
            return got.size() >= answer.size() || r < 0;
        },
        3000);
    EXPECT_EQ(got, answer);
}

TEST(SimOverTcp, CommandLineSaysWhyItCannotConnect) {
    LoopbackSocket bound;
    const std::string hostPort = "127.0.0.1:" + std::to_string(bound.Port());
    CliRun r = Cli({"--port", QString::fromStdString(bound.Address()), "read", "temps"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(Contains(r.err, "connection refused by " + hostPort + "; is the serial server on")) << r.err;

    LoopbackSocket full;
    ASSERT_TRUE(full.Listen(0));
    ASSERT_TRUE(full.FillAcceptQueue());
    r = Cli({"--port", QString::fromStdString(full.Address()), "read", "temps"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(Contains(r.err, "no answer from 127.0.0.1:" + std::to_string(full.Port()) + " within 3 s")) << r.err;

    r = Cli({"--port", "tcp://no-such-server.invalid:4001", "read", "temps"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(Contains(r.err, "cannot find or reach the host no-such-server.invalid")) << r.err;

    // A malformed address on the command line is a usage error; in the
    // settings it makes the port unavailable. Neither connects.
    LoopbackSocket listening;
    ASSERT_TRUE(listening.Listen(8));
    const std::string p = std::to_string(listening.Port());
    r = Cli({"--port", QString::fromStdString("tcp://127.0.0.1:" + p + "/"), "read", "temps"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(Contains(r.err, "tcp://HOST:PORT")) << r.err;
    QTemporaryDir config;
    PortsFile(config, "COM20=tcp://127.0.0.1:" + p + "x");
    r = Cli({"--port", "COM20", "read", "temps"}, CliEnv::Config(config.path()));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(Contains(r.err, "not a serial server address")) << r.err;
    EXPECT_EQ(listening.AcceptNow(), -1);
}

}  // namespace
