// Modbus TCP writes under [modbus_tcp] writes: checked register by register
// as a broker's set is, or passed on raw when the file says so; first as
// the rule alone, then through the gateway to a simulated module.
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "gateway/config.h"
#include "gateway/mbap.h"
#include "gateway/tcpwrites.h"
#include "gateway/unitmap.h"
#include "module/registers.h"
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

using namespace gateway;
using Writes = ModbusTcpConfig::Writes;

// Without [mqtt]: allow_writes is the broker's switch, not the server's.
const char* const kPlant =
    "[modbus_tcp]\nwrites = true\n"
    "[bench]\nport = COM1\nstations = 1:boiler:K 2:kiln:R\n"
    "writable = offsets enables sensor_type baud_rate station\n";

// A register holds tenths as a 16-bit two's complement number, so the cast wraps negatives: -5
// (-0.5) becomes 0xFFFB and -128 (-12.8) becomes 0xFF80.
uint16_t Tenths(int tenths) { return static_cast<uint16_t>(tenths); }

TEST(TcpWrites, EveryRegisterIsCheckedAsTheBrokersSetWouldBe) {
    ConfigError error;
    const auto config = ParseConfig(kPlant, "gw.conf", "host1", error);
    ASSERT_TRUE(config) << error.Text();
    // Guards the premise of the table: with the broker's switch off, the rows that are forwarded
    // show that the check does not depend on it.
    ASSERT_FALSE(config->mqtt.allowWrites);
    // No unit_offset is set, so units equal stations: unit 1 is boiler, a K module, and unit 2 is
    // kiln, an R module.
    const UnitMap units(*config);
    const uint16_t offset1 = reg::kOffset1;
    // Exceptions tell two kinds of refusal apart: an illegal address for a register that may not
    // be written here at all, an illegal value for a writable one given a bad value. Boiler may be
    // given its own station 1 again, so the search for a duplicate must leave out the module being
    // written. In a block every register is judged: offset CH1 is 0x02F8, so the bad second value
    // is blamed on 0x02F9, and a block of two at 0xFFFF must be refused rather than wrap round to
    // register 0.
    const struct {
        const char* what;
        uint8_t unit;
        uint16_t address;
        std::vector<uint16_t> values;  // one: function 06; more: function 16
        uint8_t exception;             // 0: forwarded
        // Rows that leave this empty check the exception code alone, since searching for an empty
        // string succeeds in any text.
        const char* why = "";          // a fragment of the log's reason
    } cases[] = {
        {"station 0", 1, reg::kStationAddress, {0}, mbap::kIllegalValue, "station address 0: this tool writes"},
        {"kiln's station", 1, reg::kStationAddress, {2}, mbap::kIllegalValue, "station 2 is already kiln on bench"},
        {"station 248", 1, reg::kStationAddress, {248}, mbap::kIllegalValue, "1 to 247"},
        {"station 0xFFFF", 1, reg::kStationAddress, {0xFFFF}, mbap::kIllegalValue},
        {"a free station", 1, reg::kStationAddress, {7}, 0},
        {"its own station", 1, reg::kStationAddress, {1}, 0},
        {"baud 0xFFFF", 1, reg::kBaudRate, {0xFFFF}, mbap::kIllegalValue},
        {"43000 baud, which this tool cannot open", 1, reg::kBaudRate, {8}, mbap::kIllegalValue, "cannot open"},
        {"19200 baud", 1, reg::kBaudRate, {6}, 0},
        {"sensor 0xFFFF", 1, reg::kSensorType, {0xFFFF}, mbap::kIllegalValue},
        {"type J on a K module", 1, reg::kSensorType, {17}, 0},
        {"type J on an R module", 2, reg::kSensorType, {17}, mbap::kIllegalValue, "TRM4820R"},
        {"offset 0x7FFF", 1, offset1, {0x7FFF}, mbap::kIllegalValue, "-12.8 to 12.7"},
        {"offset 20.0", 1, offset1, {200}, mbap::kIllegalValue, "offset CH1 20.0"},
        {"offset 1.5", 1, offset1, {15}, 0},
        {"offset -12.8", 1, offset1, {Tenths(-128)}, 0},
        {"offset -12.9", 1, offset1, {Tenths(-129)}, mbap::kIllegalValue},
        {"an enable with a high byte", 1, reg::kChannelEnable1, {0x0101}, mbap::kIllegalValue},
        {"backlight, not writable on bench", 1, reg::kBacklight, {1}, mbap::kIllegalAddress, "not writable on bench"},
        {"parity, not writable on bench", 1, reg::kParity, {0}, mbap::kIllegalAddress, "parity"},
        {"a temperature", 1, reg::kTemperature1, {0}, mbap::kIllegalAddress, "read only"},
        {"the restart code", 1, reg::kRestart, {reg::kRestartCode}, mbap::kIllegalAddress, "no setting"},
        {"16: three good offsets", 1, offset1, {15, Tenths(-5), 0}, 0},
        {"16: every enable", 1, reg::kChannelEnable1, {1, 1, 0, 0, 1, 1, 0, 0}, 0},
        {"16: one bad offset among good ones", 1, offset1, {15, 200, 0}, mbap::kIllegalValue, "register 0x02F9"},
        {"16: offset CH8 and the register after it",
         1,
         static_cast<uint16_t>(reg::kOffset1 + 7),
         {15, 0},
         mbap::kIllegalAddress,
         "register 0x0300"},
        {"16: past the last register", 1, 0xFFFF, {0, 0}, mbap::kIllegalAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto target = units.Find(c.unit);
        ASSERT_TRUE(target);
        // The request carries the station address on the bus, taken from the target, not the unit
        // number the client used.
        const engine::Request write = engine::Request::Write(target->address, c.address, c.values);
        const TcpWriteCheck checked = CheckTcpWrite(Writes::Checked, units, *target, write);
        EXPECT_EQ(checked.exception, c.exception) << checked.why;
        EXPECT_NE(checked.why.find(c.why), std::string::npos) << checked.why;
        // Checked in both directions: a refusal must give a reason and a forwarded write must
        // leave it empty.
        EXPECT_EQ(checked.reason.empty(), c.exception == 0) << checked.reason;
        // Raw passes everything, off nothing; a read is no write either way.
        EXPECT_EQ(CheckTcpWrite(Writes::Raw, units, *target, write).exception, 0);
        // Off answers that the function itself is illegal, whatever the register or value, so even
        // the rows with good writes get this code.
        EXPECT_EQ(CheckTcpWrite(Writes::Off, units, *target, write).exception, mbap::kIllegalFunction);
        // The read uses the row's own address, including 0xFFFF and the registers that are not
        // writable, so it also shows that this check leaves read addresses unjudged.
        const engine::Request read = engine::Request::Read(target->address, c.address, 1);
        for (const Writes writes : {Writes::Off, Writes::Checked, Writes::Raw})
            EXPECT_EQ(CheckTcpWrite(writes, units, *target, read).exception, 0);
    }
}

// One log line a minute per client and reason: the same refusal with
// another value is the same reason, another register another one.
TEST(TcpWrites, TheReasonLeavesTheValueOut) {
    ConfigError error;
    const auto config = ParseConfig(kPlant, "gw.conf", "host1", error);
    ASSERT_TRUE(config) << error.Text();
    const UnitMap units(*config);
    const auto target = units.Find(1);
    ASSERT_TRUE(target);
    // Returns the reason alone; the value may still appear in why, as the table above expects with
    // "offset CH1 20.0".
    const auto reason = [&](uint16_t address, uint16_t value) {
        return CheckTcpWrite(Writes::Checked, units, *target, engine::Request::Write(1, address, {value})).reason;
    };
    // Both values are above the limit of 127 tenths, so the register and the rule broken are the
    // same and only the number differs.
    EXPECT_EQ(reason(reg::kOffset1, 200), reason(reg::kOffset1, 300));
    EXPECT_NE(reason(reg::kOffset1, 200), reason(reg::kOffset1 + 1, 200));
    EXPECT_NE(reason(reg::kBacklight, 1), reason(reg::kOffset1, 200));
}

// The gateway against a simulated module, through pymodbus and raw frames.
class GatewayTcpWrites : public ::testing::Test {
protected:
    // One simulator answers for both stations, so kiln's address is really taken on the bus when
    // boiler is asked to move there.
    SimProcess bus{{"--also-station", "2", "--temp", "1=20.5"}};
    MosquittoBroker broker;
    QTemporaryDir dir;
    // Declared after the simulator, the broker and the directory, so it is destroyed before them
    // and the gateway does not outlive what it uses.
    std::unique_ptr<CliRunning> gw;
    int port = 0;

    // Takes the whole writes line of the configuration. Port 0 in listen lets the system pick a
    // free port, so the number has to be learned from the gateway's own log before a client can
    // connect.
    bool Start(const std::string& writes) {
        const std::string text = "[mqtt]\nport = " + std::to_string(broker.Port()) +
                                 "\nclient_id = test-gateway-tcp-writes\n"
                                 "[modbus_tcp]\nlisten = 127.0.0.1:0\n" +
                                 writes + "\n[bench]\nport = " + bus.Com().toStdString() +
                                 "\ninterval = 0.2\ntimeout = 100\nstations = 1:boiler 2:kiln\n"
                                 "writable = offsets station\n";
        // The text is the log line's beginning up to the port number. Py and WriteBlock connect to
        // the port stored here, so they can be used only after a successful Start.
        port = gatewaytest::StartListening(dir, text, "listening on 127.0.0.1:", gw);
        return port > 0;
    }
    // "ok V1 V2 ...", "exception 0xNN" or "error ...".
    std::string Py(const QStringList& args) {
        return ProgramOutput("/usr/bin/python3",
                             QStringList{TRM_MODBUS_CLIENT, "127.0.0.1", QString::number(port)} + args);
    }
    // Always asks unit 1, which is boiler. The numbers come back as raw unsigned registers, not as
    // scaled values.
    std::string Read(int address, int count = 1) {
        return Py({"read", "1", QString::number(address), QString::number(count)});
    }
    std::string Write(int address, int value) {
        return Py({"write", "1", QString::number(address), QString::number(value)});
    }
    // A function 16 of values from address to unit 1; its answer's PDU in hex.
    std::string WriteBlock(uint16_t address, const std::vector<uint16_t>& values) {
        // Function 16, then the address high byte first, the register count and the byte count.
        // The count's high byte is fixed at 0 and the byte count has a single byte, so this serves
        // short blocks only. Values 15, 200, 5 at 0x02F8 give 10 02F8 0003 06 000F 00C8 0005.
        std::vector<uint8_t> pdu = {0x10, uint8_t(address >> 8),  uint8_t(address),
                                    0,    uint8_t(values.size()), uint8_t(values.size() * 2)};
        for (uint16_t v : values) {
            pdu.push_back(uint8_t(v >> 8));
            pdu.push_back(uint8_t(v));
        }
        const std::vector<uint8_t> frame = mbap::EncodeFrame(1, 1, pdu);
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
        // Returned as words that no hex answer can equal, so the caller's comparison fails and
        // shows the cause.
        if (!socket.waitForConnected(5000))
            return "no connection";
        socket.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
        QByteArray got;
        // Nine bytes are the 7-byte MBAP header and the two bytes of an exception answer. Five
        // seconds without data end the loop too, so a silent gateway fails the comparison instead
        // of hanging the test.
        while (got.size() < 9 && socket.waitForReadyRead(5000))
            got += socket.readAll();
        // Drops the header and keeps the PDU; with seven bytes or fewer received the result is an
        // empty string.
        return got.mid(7).toHex().toStdString();
    }
};

TEST_F(GatewayTcpWrites, StationZeroIsRefusedWhenCheckedAndWrittenWhenRaw) {
    // Subscribed before the gateway starts, so its first availability message cannot be missed.
    Subscriber sub(broker.Port());
    ASSERT_TRUE(Start("writes = true")) << gw->Err();
    EXPECT_NE(gw->Err().find("; writes checked as MQTT sets"), std::string::npos) << gw->Err();
    // Writes wait until boiler is reported online, so that the answers below come from a gateway
    // that already reaches its module.
    ASSERT_TRUE(sub.WaitLatest("trm4820/boiler/availability", "online")) << gw->Err();
    EXPECT_EQ(Write(reg::kStationAddress, 0), "exception 0x03\n");
    EXPECT_EQ(Write(reg::kStationAddress, 2), "exception 0x03\n") << "kiln's address";
    EXPECT_EQ(Write(reg::kBacklight, 0), "exception 0x02\n") << "not writable on bench";
    // Still 1, so neither of the two refused station writes reached the module.
    EXPECT_EQ(Read(reg::kStationAddress), "ok 1\n");
    // A block with one offset out of range: none of it is written.
    EXPECT_EQ(WriteBlock(reg::kOffset1, {15, 200, 5}), "9003");
    EXPECT_EQ(Read(reg::kOffset1, 3), "ok 0 0 0\n");
    // 0xFFFB is -0.5, within range. A successful function 16 answers with the function, the start
    // address 02F8 and the count 0003, without the values.
    EXPECT_EQ(WriteBlock(reg::kOffset1, {15, 0xFFFB, 5}), "1002f80003");
    // 65531 is 0xFFFB read back unsigned: the gateway passes the register on without turning it
    // into a signed offset.
    EXPECT_EQ(Read(reg::kOffset1, 3), "ok 15 65531 5\n");
    // Station 0 twice: one line for both; the backlight its own.
    EXPECT_TRUE(
        gw->WaitForErr("refused a write from 127.0.0.1 to unit 1: register 0x0027 of boiler: backlight is "
                       "not writable on bench (see its writable key); answered 0x02"))
        << gw->Err();
    const std::string station0 =
        "refused a write from 127.0.0.1 to unit 1: register 0x001E of boiler: station address 0: this tool writes a "
        "station address from 1 to 247; answered 0x03 (illegal data value)";
    const std::string& err = gw->Err();
    EXPECT_NE(err.find(station0), std::string::npos) << err;
    // The backlight write was sent after both station writes and its line has been waited for
    // above, so a line for the second station write would be in the log by now.
    EXPECT_EQ(err.find("station 2 is already kiln on bench"), std::string::npos)
        << "the same register and code within the minute: " << err;
    // The first gateway has to be gone before the next one starts, as both use the same serial
    // port and the same client id. The simulator runs on and keeps its registers.
    gw.reset();

    ASSERT_TRUE(Start("writes = raw")) << gw->Err();
    EXPECT_NE(gw->Err().find("; writes forwarded raw"), std::string::npos) << gw->Err();
    // The very write that was refused above now reaches the module, whose own answer comes back to
    // the client.
    EXPECT_EQ(Write(reg::kStationAddress, 0), "ok 0\n");
    // Unit 1 still gets an answer after the write, so the module goes on listening at its old
    // address while the register already holds 0.
    EXPECT_EQ(Read(reg::kStationAddress), "ok 0\n") << "held until the module restarts";
}

}  // namespace
