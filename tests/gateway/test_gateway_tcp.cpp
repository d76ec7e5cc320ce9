// The gateway's Modbus TCP server as a program, against masters of other
// makes (pymodbus and mbpoll), simulated modules on two buses and a real
// mosquitto broker the gateway publishes to meanwhile.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <string>
#include <vector>

#include "tests/gateway/gateway_fixture.h"
#include "tests/support/cliprocess.h"
#include "tests/support/mqtt.h"
#include "tests/support/programoutput.h"
#include "tests/support/simprocess.h"

#ifndef TRM_GATEWAY_PATH
#error "TRM_GATEWAY_PATH must name the gateway executable"
#endif
#ifndef TRM_MODBUS_CLIENT
#error "TRM_MODBUS_CLIENT must name the pymodbus client script"
#endif

namespace {

QJsonObject BusStats(const std::string& stats, const char* bus) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(stats)).object()["buses"].toObject()[bus].toObject();
}

class GatewayTcp : public ::testing::Test {
protected:
    // The serial server first: the pseudo-terminal's simulator leaves its
    // runtime folder in the environment, where the gateway finds COMn.
    SimProcess remote{{"--tcp", "127.0.0.1:0", "--addr", "5", "--temp", "1=40.5"}};
    SimProcess bus{{"--also-station", "2-3", "--temp", "1=20.5"}};
    MosquittoBroker broker;
    QTemporaryDir dir;
    std::unique_ptr<CliRunning> gw;
    std::string listen = "127.0.0.1:0";  // port 0: the one chosen is read from the log
    int port = 0;

    // Starts the gateway with [modbus_tcp] holding tcpKeys; the bench bus's
    // stations are units 1 to 3, the remote's station 5 is unit 105.
    bool Start(const std::string& tcpKeys) {
        const std::string text = "[mqtt]\nport = " + std::to_string(broker.Port()) +
                                 "\nclient_id = test-gateway-tcp\nstats_interval = 1\n"
                                 "[modbus_tcp]\nlisten = " +
                                 listen + "\n" + tcpKeys + "\n[bench]\nport = " + bus.Com().toStdString() +
                                 "\ninterval = 0.2\ntimeout = 100\nstations = 1:boiler 2:kiln 3:dryer\n"
                                 "[remote]\nport = " +
                                 remote.Announced() +
                                 "\ninterval = 0.2\ntimeout = 200\nunit_offset = 100\nstations = 5:kiln2\n";
        port = gatewaytest::StartListening(dir, text, "listening on " + listen.substr(0, listen.size() - 1), gw);
        return port > 0;
    }

    // pymodbus: "ok V1 V2 ...", "exception 0xNN" or "error ...".
    std::string Py(const QStringList& args) {
        return ProgramOutput("/usr/bin/python3",
                             QStringList{TRM_MODBUS_CLIENT, "127.0.0.1", QString::number(port)} + args);
    }
    std::string Read(int unit, int address = 0x28, int count = 8) {
        return Py({"read", QString::number(unit), QString::number(address), QString::number(count)});
    }
    // mbpoll reads the eight temperatures once: 1-based references.
    std::string Mbpoll(int unit) {
        return ProgramOutput("mbpoll", {"-m", "tcp", "-p", QString::number(port), "-a", QString::number(unit), "-r",
                                        "41", "-c", "8", "-t", "4", "-1", "127.0.0.1"});
    }
};

TEST_F(GatewayTcp, ReadsAreTheModulesOwnOnEitherBus) {
    ASSERT_TRUE(bus.Command("at 2 temp 1 31.5"));
    Subscriber sub(broker.Port());
    ASSERT_TRUE(Start("")) << gw->Err();
    ASSERT_TRUE(sub.WaitLatest("trm4820/kiln2/availability", "online")) << gw->Err();

    // The simulator's temperatures in tenths: channel 1 as set, the others
    // its defaults of 24.0 to 27.0.
    EXPECT_EQ(Read(1), "ok 205 240 245 250 255 260 265 270\n");
    EXPECT_EQ(Read(2), "ok 315 240 245 250 255 260 265 270\n");
    EXPECT_EQ(Read(105), "ok 405 240 245 250 255 260 265 270\n") << "station 5 of the bus with unit_offset 100";
    const std::string polled = Mbpoll(1);
    EXPECT_NE(polled.find("[41]: \t205"), std::string::npos) << polled;
    EXPECT_NE(polled.find("[48]: \t270"), std::string::npos) << polled;

    // Station 5 is unit 105 only; unit 0 is no broadcast.
    EXPECT_EQ(Read(5), "exception 0x0A\n");
    EXPECT_EQ(Read(0), "exception 0x0A\n");
    EXPECT_EQ(Read(1, 0x28, 126), "exception 0x03\n") << "more than a PDU holds";

    // A silent station: the gateway answers for it once its bus's timeout
    // has passed, and the rest of the bus goes on.
    ASSERT_TRUE(bus.Command("silent 2 on"));
    EXPECT_EQ(Read(2), "exception 0x0B\n");
    EXPECT_NE(Mbpoll(2).find("Target device failed to respond"), std::string::npos);
    EXPECT_EQ(Read(3), "ok 205 240 245 250 255 260 265 270\n");
    ASSERT_TRUE(sub.WaitLatest("trm4820/kiln/availability", "offline")) << gw->Err();
    const size_t states = sub.Count("trm4820/boiler/state");
    EXPECT_TRUE(sub.WaitMore("trm4820/boiler/state", states + 2)) << "polling and publishing go on";

    // A bus whose port is gone is no path to its stations; the other bus is.
    ASSERT_TRUE(bus.Command("unplug"));
    ASSERT_TRUE(sub.WaitLatest("trm4820/boiler/availability", "offline")) << gw->Err();
    EXPECT_EQ(Read(1), "exception 0x0A\n");
    EXPECT_EQ(Read(105), "ok 405 240 245 250 255 260 265 270\n");
}

TEST_F(GatewayTcp, FourClientsAtOnceAreAllAnsweredOnACleanLine) {
    Subscriber sub(broker.Port());
    ASSERT_TRUE(Start("")) << gw->Err();
    ASSERT_TRUE(sub.WaitLatest("trm4820/dryer/availability", "online")) << gw->Err();

    const std::string flood = Py({"flood", "4", "40", "3", "0x28", "8"});
    EXPECT_EQ(flood.substr(0, flood.find("reads_per_s")), "ok 205 240 245 250 255 260 265 270 x160\n") << flood;

    // The statistics after the flood: no timeout and no CRC error on the
    // bus, though its polls went on between the clients' reads.
    const size_t seen = sub.Count("trm4820/gateway/stats");
    ASSERT_TRUE(sub.WaitMore("trm4820/gateway/stats", seen + 1));
    const QJsonObject bench = BusStats(sub.Latest("trm4820/gateway/stats"), "bench");
    EXPECT_GE(bench["answers"].toDouble(), 160);
    EXPECT_EQ(bench["timeouts"].toDouble(), 0);
    EXPECT_EQ(bench["crc_errors"].toDouble(), 0);
}

TEST_F(GatewayTcp, AClientOutsideAllowIsRefusedAndLoggedOnce) {
    ASSERT_TRUE(Start("allow = 10.0.0.0/8")) << gw->Err();
    EXPECT_EQ(Read(1).rfind("error", 0), 0u);
    EXPECT_EQ(Read(1).rfind("error", 0), 0u);
    ASSERT_TRUE(gw->WaitForErr("refused 127.0.0.1: not in allow"));
    const std::string& err = gw->Err();
    EXPECT_EQ(err.find("not in allow"), err.rfind("not in allow")) << err;
}

TEST_F(GatewayTcp, WritesGoToTheModuleOnlyWhenAllowed) {
    Subscriber sub(broker.Port());
    for (const bool writes : {false, true}) {
        SCOPED_TRACE(writes ? "writes = raw" : "writes = false");
        ASSERT_TRUE(Start(writes ? "writes = raw" : "")) << gw->Err();
        // Channel 1's offset in tenths of a degree: 1.5 °C.
        EXPECT_EQ(Py({"write", "1", "0x2F8", "15"}), writes ? "ok 15\n" : "exception 0x01\n");
        EXPECT_EQ(Read(1, 0x28, 1), writes ? "ok 220\n" : "ok 205\n");
        gw.reset();
    }
}

// Raw frames on one connection, as a master that does not wait for each
// answer sends them.
QByteArray Frame(uint16_t transaction, uint8_t unit, const QByteArray& pdu, uint16_t protocol = 0) {
    QByteArray f;
    for (const int word : {int(transaction), int(protocol), int(pdu.size() + 1)}) {
        f.append(char(word >> 8));
        f.append(char(word & 0xFF));
    }
    f.append(char(unit));
    return f + pdu;
}

TEST_F(GatewayTcp, PipelinedRequestsComeBackInOrderTheExcessBusy) {
    ASSERT_TRUE(Start("max_clients = 1")) << gw->Err();
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
    ASSERT_TRUE(socket.waitForConnected(5000));
    const QByteArray temps = QByteArray::fromHex("0300280008");
    QByteArray burst;
    // Six reads, then a unit no bus has: the first four wait for the line,
    // the fifth and sixth find the client's four places taken.
    for (uint16_t t = 1; t <= 6; ++t)
        burst += Frame(t, 1, temps);
    burst += Frame(7, 9, temps);
    socket.write(burst);
    QByteArray got;
    // MBAP header 7, then function and byte count 2 and eight registers 16;
    // an exception is function and code after the header.
    while (got.size() < 4 * (7 + 2 + 16) + 3 * (7 + 2) && socket.waitForReadyRead(5000))
        got += socket.readAll();
    // 20.5 24.0 24.5 ... 27.0 in tenths.
    QByteArray wanted;
    for (uint16_t t = 1; t <= 4; ++t)
        wanted += Frame(t, 1, QByteArray::fromHex("031000CD00F000F500FA00FF01040109010E"));
    wanted += Frame(5, 1, QByteArray::fromHex("8306")) + Frame(6, 1, QByteArray::fromHex("8306")) +
              Frame(7, 9, QByteArray::fromHex("830A"));
    EXPECT_EQ(got.toHex().toStdString(), wanted.toHex().toStdString());

    // More answers of the gateway's own than it holds back for the order:
    // they still all come, in order.
    burst.clear();
    wanted.clear();
    for (uint16_t t = 100; t < 140; ++t) {
        burst += Frame(t, 9, temps);
        wanted += Frame(t, 9, QByteArray::fromHex("830A"));
    }
    socket.write(burst);
    got.clear();
    while (got.size() < wanted.size() && socket.waitForReadyRead(5000))
        got += socket.readAll();
    EXPECT_EQ(got.toHex().toStdString(), wanted.toHex().toStdString());

    // One client at a time: a second is let in and closed at once.
    QTcpSocket second;
    second.connectToHost("127.0.0.1", static_cast<quint16>(port));
    EXPECT_TRUE(second.waitForConnected(5000));
    EXPECT_TRUE(second.state() == QAbstractSocket::UnconnectedState || second.waitForDisconnected(5000));
    EXPECT_TRUE(gw->WaitForErr("1 clients already connected (max_clients)"));

    // Not Modbus TCP: protocol 1. The connection is closed.
    socket.write(Frame(8, 1, temps, 1));
    EXPECT_TRUE(socket.waitForDisconnected(5000));
    EXPECT_TRUE(gw->WaitForErr("not a Modbus TCP frame"));

    // A frame begun and never finished: closed after a while.
    QTcpSocket slow;
    slow.connectToHost("127.0.0.1", static_cast<quint16>(port));
    ASSERT_TRUE(slow.waitForConnected(5000));
    slow.write(Frame(9, 1, temps).left(9));
    ASSERT_TRUE(slow.waitForBytesWritten(1000));
    EXPECT_TRUE(slow.waitForDisconnected(10000));
}

// What a raw client has read once it holds size bytes, or once the gateway
// has said nothing for waitMs.
QByteArray ReadUpTo(QTcpSocket& socket, int size, int waitMs = 10000) {
    QByteArray got = socket.readAll();
    while (got.size() < size && socket.waitForReadyRead(waitMs))
        got += socket.readAll();
    return got;
}

// Requests to a silent station from clients that then hang up: the bench
// bus's timeout is 100 ms, so the 32 the bus holds, still sent, would hold
// the next client's read for over 3 s; not sent, they cost a few timeouts.
TEST_F(GatewayTcp, RequestsOfClientsThatHungUpAreNotSent) {
    Subscriber sub(broker.Port());
    ASSERT_TRUE(Start("max_clients = 16")) << gw->Err();
    ASSERT_TRUE(sub.WaitLatest("trm4820/boiler/availability", "online")) << gw->Err();
    ASSERT_TRUE(bus.Command("silent 2 on"));
    const QByteArray temps = QByteArray::fromHex("0300280008");
    for (int c = 0; c < 10; ++c) {
        QTcpSocket gone;
        gone.connectToHost("127.0.0.1", static_cast<quint16>(port));
        ASSERT_TRUE(gone.waitForConnected(5000));
        for (uint16_t t = 1; t <= 4; ++t)
            gone.write(Frame(t, 2, temps));
        ASSERT_TRUE(gone.waitForBytesWritten(1000));
        gone.disconnectFromHost();
    }
    QTcpSocket next;
    next.connectToHost("127.0.0.1", static_cast<quint16>(port));
    ASSERT_TRUE(next.waitForConnected(5000));
    // Busy, while the bus still holds the requests of those gone, means
    // "ask again", as a master does.
    QElapsedTimer took;
    took.start();
    QByteArray got;
    for (uint16_t t = 1; t <= 100 && got.size() <= 7 + 2; ++t) {
        next.write(Frame(t, 1, temps));
        got = ReadUpTo(next, 7 + 2);
        if (got == Frame(t, 1, QByteArray::fromHex("8306")))
            QThread::msleep(20);
        else
            got += ReadUpTo(next, 7 + 2 + 16 - got.size());
    }
    EXPECT_EQ(got.mid(7).toHex().toStdString(), "031000cd00f000f500fa00ff01040109010e");
    EXPECT_LT(took.elapsed(), 15 * 100) << "ms for a read behind the requests of clients that hung up";
}

// The clients together have at most 32 requests waiting for one bus: the
// rest are answered busy at once, though each client has places left.
TEST_F(GatewayTcp, ABusHoldsSoManyWaitingRequestsOfAllClients) {
    ASSERT_TRUE(Start("max_clients = 16")) << gw->Err();
    ASSERT_TRUE(bus.Command("silent 2 on"));
    const QByteArray temps = QByteArray::fromHex("0300280008");
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int c = 0; c < 10; ++c) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost("127.0.0.1", static_cast<quint16>(port));
        ASSERT_TRUE(clients.back()->waitForConnected(5000));
        for (uint16_t t = 1; t <= 4; ++t)
            clients.back()->write(Frame(t, 2, temps));
        ASSERT_TRUE(clients.back()->waitForBytesWritten(1000));
    }
    int busy = 0;
    int silent = 0;
    for (auto& client : clients) {
        const QByteArray got = ReadUpTo(*client, 4 * (7 + 2));
        ASSERT_EQ(got.size(), 4 * (7 + 2)) << got.toHex().toStdString();
        for (int at = 0; at < got.size(); at += 7 + 2) {
            const QByteArray code = got.mid(at + 7, 2).toHex();
            busy += code == "8306";
            silent += code == "830b";
        }
    }
    // Which come too late depends on when each answer is back; at most the
    // 8 past 32 do, if none is back before the last is asked.
    EXPECT_GE(busy, 1);
    EXPECT_LE(busy, 8);
    EXPECT_EQ(busy + silent, 40);
}

// A client whose writes keep ending inside a frame is not closed while its
// frames keep being finished: 5 s is for one frame, not for the connection.
TEST_F(GatewayTcp, FramesSplitAcrossWritesKeepTheConnection) {
    ASSERT_TRUE(Start("")) << gw->Err();
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
    ASSERT_TRUE(socket.waitForConnected(5000));
    // A unit no bus has: answered at once, without the line.
    const QByteArray temps = QByteArray::fromHex("0300280008");
    socket.write(Frame(1, 9, temps).left(9));
    for (uint16_t t = 1; t <= 7; ++t) {
        QThread::msleep(1000);
        socket.write(Frame(t, 9, temps).mid(9) + Frame(t + 1, 9, temps).left(9));
        ASSERT_EQ(ReadUpTo(socket, 7 + 2, 3000).toHex().toStdString(),
                  Frame(t, 9, QByteArray::fromHex("830A")).toHex().toStdString())
            << "after " << t << " s";
    }
}

// "::" listens on every address, IPv4 ones included; an IPv4 client is
// checked against allow as IPv4.
TEST_F(GatewayTcp, AnIpv4ClientReachesTheListenerOfEveryAddress) {
    listen = "[::]:0";
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allow = 127.0.0.0/8" : "allow = 10.0.0.0/8");
        ASSERT_TRUE(Start(allowed ? "allow = 127.0.0.0/8" : "allow = 10.0.0.0/8")) << gw->Err();
        const std::string read = Read(1, 0x28, 1);
        if (allowed) {
            EXPECT_EQ(read, "ok 205\n");
        } else {
            EXPECT_EQ(read.rfind("error", 0), 0u) << read;
            EXPECT_TRUE(gw->WaitForErr("refused 127.0.0.1: not in allow")) << gw->Err();
        }
        gw.reset();
    }
}

// A port another program holds: the gateway does not start, and says why.
TEST(GatewayTcpConfig, APortInUseEndsTheStartWithExitOne) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir dir;
    const QString path = dir.filePath("gw.conf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("[modbus_tcp]\nlisten = 127.0.0.1:" + std::to_string(other.serverPort()) +
                "\n[bus]\nport = COM5\nstations = 1:a\n")
                   .c_str());
    file.close();
    CliRunning gw(TRM_GATEWAY_PATH, {"--config", path});
    ASSERT_TRUE(gw.Ended(10000));
    EXPECT_EQ(gw.ExitCode(), 1);
    EXPECT_NE(gw.Err().find("cannot listen on 127.0.0.1:" + std::to_string(other.serverPort())), std::string::npos)
        << gw.Err();
}

}  // namespace
