// The Modbus TCP server's pure parts: MBAP frames, what a PDU asks of a
// module, the PDU that answers it, the allow list and the unit map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/allowlist.h"
#include "gateway/mbap.h"
#include "gateway/unitmap.h"

namespace {

using namespace gateway;
using Bytes = std::vector<uint8_t>;

// Only the Ok rows have their outputs compared; the zeros in the other rows are never read. A
// length field outside 2 to 254 is Malformed: it counts the unit byte plus a PDU of 1 to 253
// bytes. The row with length 0xFF holds only two bytes behind that field, so a hopeless length has
// to be refused at once and not answered with NeedMore.
TEST(Mbap, ParsesWholeFramesAndRefusesWhatIsNotModbusTcp) {
    const struct {
        const char* what;
        Bytes bytes;
        mbap::Parse parse;
        size_t used = 0;
        uint16_t transaction = 0;
        uint8_t unit = 0;
        Bytes pdu = {};
    } cases[] = {
        {"a read",
         {0x12, 0x34, 0, 0, 0, 6, 0x05, 0x03, 0x00, 0x28, 0x00, 0x08},
         mbap::Parse::Ok,
         12,
         0x1234,
         5,
         {0x03, 0x00, 0x28, 0x00, 0x08}},
        {"a second frame behind it is left",
         {0, 1, 0, 0, 0, 2, 0x01, 0x2B, 0, 2, 0, 0, 0, 2, 0x01, 0x2B},
         mbap::Parse::Ok,
         8,
         1,
         1,
         {0x2B}},
        {"the header cut short", {0, 1, 0, 0, 0, 6}, mbap::Parse::NeedMore, 0, 0, 0, {}},
        {"the PDU cut short", {0, 1, 0, 0, 0, 6, 1, 3, 0}, mbap::Parse::NeedMore, 0, 0, 0, {}},
        {"protocol 1", {0, 1, 0, 1, 0, 6, 1, 3, 0, 0, 0, 1}, mbap::Parse::Malformed, 0, 0, 0, {}},
        {"no function", {0, 1, 0, 0, 0, 1, 1}, mbap::Parse::Malformed, 0, 0, 0, {}},
        {"length 0", {0, 1, 0, 0, 0, 0, 1}, mbap::Parse::Malformed, 0, 0, 0, {}},
        {"longer than a PDU can be", {0, 1, 0, 0, 0x00, 0xFF, 1, 3}, mbap::Parse::Malformed, 0, 0, 0, {}},
        {"an HTTP request", {'G', 'E', 'T', ' ', '/', ' ', 'H'}, mbap::Parse::Malformed, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mbap::Frame frame;
        size_t used = 0;
        // Fatal on a mismatch, because the checks below read a frame that is filled in only when
        // parsing succeeded.
        ASSERT_EQ(mbap::ParseFrame(c.bytes.data(), c.bytes.size(), frame, used), c.parse);
        if (c.parse != mbap::Parse::Ok)
            continue;
        // The bytes used are the six up to and including the length field, plus the length itself:
        // 6 + 6 = 12 for the read. The second row passes 16 bytes and must use 6 + 2 = 8, which
        // leaves the next frame in the buffer for another call.
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(frame.transaction, c.transaction);
        EXPECT_EQ(frame.unit, c.unit);
        EXPECT_EQ(frame.pdu, c.pdu);
    }
    // The longest PDU there is: 253 bytes.
    Bytes longest = {0, 9, 0, 0, 0, 254, 7};
    // Keeps the seven header bytes and fills up to 260. The length field says 254, which is the
    // unit byte and 253 bytes of PDU.
    longest.resize(7 + 253, 0x10);
    mbap::Frame frame;
    size_t used = 0;
    EXPECT_EQ(mbap::ParseFrame(longest.data(), longest.size(), frame, used), mbap::Parse::Ok);
    EXPECT_EQ(frame.pdu.size(), 253u);
}

TEST(Mbap, EncodesTheLengthOfUnitAndPdu) {
    // The length is 3: unit 105 and the two PDU bytes.
    EXPECT_EQ(mbap::EncodeFrame(0xABCD, 105, {0x83, 0x0B}), (Bytes{0xAB, 0xCD, 0, 0, 0, 3, 105, 0x83, 0x0B}));
    // An exception PDU is the function with its high bit set, 0x10 | 0x80 = 0x90, and then the
    // code.
    EXPECT_EQ(mbap::ExceptionPdu(0x10, 0x0A), (Bytes{0x90, 0x0A}));
}

// A malformed or out-of-range PDU of a known function gives exception 0x03, while a function that
// is not taken at all gives 0x01, whatever follows it. Reads may ask for 1 to 125 registers.
TEST(Mbap, TurnsWhatTheModuleDoesIntoRequestsAndRefusesTheRest) {
    const struct {
        const char* what;
        Bytes pdu;
        uint8_t exception;  // 0: a request
        uint8_t function = 0;
        uint16_t address = 0;
        uint16_t count = 0;
        std::vector<uint16_t> values = {};
    } cases[] = {
        {"read of the temperatures", {0x03, 0x00, 0x28, 0x00, 0x08}, 0, 0x03, 0x28, 8, {}},
        {"read of 125", {0x03, 0x00, 0x00, 0x00, 125}, 0, 0x03, 0, 125, {}},
        {"read of 126", {0x03, 0x00, 0x00, 0x00, 126}, 0x03},
        {"read of none", {0x03, 0x00, 0x00, 0x00, 0x00}, 0x03},
        {"read cut short", {0x03, 0x00, 0x28, 0x00}, 0x03},
        {"single write", {0x06, 0x02, 0xF8, 0x00, 0x0F}, 0, 0x06, 0x2F8, 1, {15}},
        {"block write", {0x10, 0x02, 0xF8, 0x00, 0x02, 0x04, 0x00, 0x01, 0xFF, 0xFF}, 0, 0x10, 0x2F8, 2, {1, 0xFFFF}},
        {"block write whose byte count lies", {0x10, 0x02, 0xF8, 0x00, 0x02, 0x02, 0x00, 0x01}, 0x03},
        {"block write of none", {0x10, 0x02, 0xF8, 0x00, 0x00, 0x00}, 0x03},
        {"input registers, which the module has not", {0x04, 0x00, 0x28, 0x00, 0x08}, 0x01},
        {"coils", {0x01, 0x00, 0x00, 0x00, 0x01}, 0x01},
        {"device identification", {0x2B, 0x0E, 0x01, 0x00}, 0x01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value no row expects, so the accepted rows also prove that ToRequest sets it
        // to 0.
        uint8_t exception = 0xFF;
        const auto request = mbap::ToRequest(7, c.pdu, exception);
        EXPECT_EQ(exception, c.exception);
        // A request comes back exactly when the exception is 0, never both and never neither.
        ASSERT_EQ(request.has_value(), c.exception == 0);
        if (!request)
            continue;
        // The PDU carries no station, so it can only come from the first argument.
        EXPECT_EQ(request->station, 7);
        EXPECT_EQ(request->function, c.function);
        EXPECT_EQ(request->address, c.address);
        // The count is compared for reads alone; for writes the number of values tells the same,
        // such as 0x0002 registers in the block write giving {1, 0xFFFF}.
        if (c.function == 0x03) {
            EXPECT_EQ(request->count, c.count);
        }
        EXPECT_EQ(request->values, c.values);
        EXPECT_EQ(mbap::IsWrite(*request), c.function != 0x03);
    }
}

// The PDU to send back comes from the request as well as the reply: where there is no answer to
// pass on, the function in the exception is the request's, 0x03 becoming 0x83 and 0x06 becoming
// 0x86.
TEST(Mbap, AnswersWithTheModulesPduOrTheGatewaysException) {
    const engine::Request read = engine::Request::Read(7, 0x28, 2);
    const engine::Request write = engine::Request::Write(7, 0x2F8, {15});
    const auto reply = [](engine::Failure failure, ByteArray answer = {}, uint8_t code = 0) {
        engine::Reply r;
        r.failure = failure;
        r.answer = std::move(answer);
        r.exceptionCode = code;
        return r;
    };
    using engine::Failure;
    // Success with registers but an empty answer: ReplyPdu has to build the PDU itself, with
    // function 0x03, byte count 2 * 2 = 4, then each register high byte first.
    engine::Reply cached = reply(Failure::None);
    cached.registers = {0x00CD, 0xF800};
    const struct {
        const char* what;
        engine::Request request;
        engine::Reply reply;
        Bytes pdu;
    } cases[] = {
        {"the module's answer, CRC off",
         read,
         reply(Failure::None, {7, 0x03, 0x04, 0x00, 0xCD, 0xF8, 0x00, 0xAA, 0xBB}),
         {0x03, 0x04, 0x00, 0xCD, 0xF8, 0x00}},
        {"registers without the bytes", read, cached, {0x03, 0x04, 0x00, 0xCD, 0xF8, 0x00}},
        {"a write's echo", write, reply(Failure::None, {7, 0x06, 0x02, 0xF8, 0, 15, 1, 2}), {0x06, 0x02, 0xF8, 0, 15}},
        {"the module's exception", write, reply(Failure::Exception, {7, 0x86, 0x03, 1, 2}, 0x03), {0x86, 0x03}},
        {"no answer", read, reply(Failure::NoAnswer), {0x83, 0x0B}},
        {"a bad CRC", read, reply(Failure::BadCrc), {0x83, 0x0B}},
        {"another station's answer", read, reply(Failure::UnexpectedStation), {0x83, 0x0B}},
        {"a wrong echo", write, reply(Failure::WrongEcho), {0x86, 0x0B}},
        {"the port closed", read, reply(Failure::PortClosed), {0x83, 0x0A}},
        {"the port lost", write, reply(Failure::PortLost), {0x86, 0x0A}},
        {"the gateway stopping", read, reply(Failure::Cancelled), {0x83, 0x0B}},
    };
    // A port that is closed or lost gives 0x0A. The other failures without a module exception give
    // 0x0B, among them a bad CRC, a wrong echo and a cancelled request.
    for (const auto& c : cases)
        EXPECT_EQ(mbap::ReplyPdu(c.request, c.reply), c.pdu) << c.what;
}

TEST(AllowList, RangesOfBothFamilies) {
    std::string why;
    const auto list = ParseAllowList("127.0.0.0/8 10.1.2.7/24 fd00::/8 2001:db8::5 192.168.1.9", why);
    ASSERT_TRUE(list) << why;
    EXPECT_EQ(list->Text(), "127.0.0.0/8 10.1.2.0/24 fd00::/8 2001:db8::5/128 192.168.1.9/32");
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"127.0.0.1", true},       {"127.255.255.254", true}, {"128.0.0.1", false},   {"10.1.2.255", true},
        {"10.1.3.0", false},       {"192.168.1.9", true},     {"192.168.1.8", false}, {"fd12::1", true},
        {"fe80::1", false},        {"2001:db8::5", true},     {"2001:db8::6", false}, {"::1", false},
        {"::ffff:10.1.2.3", true},  // an IPv4 client of a dual-stack socket
    };
    for (const auto& c : cases) {
        const auto address = ParseAddress(c.address);
        ASSERT_TRUE(address) << c.address;
        EXPECT_EQ(list->Allows(*address), c.allowed) << c.address;
    }
    EXPECT_TRUE(AllowList::Loopback().Allows(*ParseAddress("::1")));
    EXPECT_TRUE(AllowList::Loopback().Allows(*ParseAddress("127.0.0.53")));
    EXPECT_FALSE(AllowList::Loopback().Allows(*ParseAddress("10.0.0.1")));
    EXPECT_TRUE(ParseAllowList("0.0.0.0/0", why)->Allows(*ParseAddress("8.8.8.8")));
    EXPECT_FALSE(ParseAllowList("0.0.0.0/0", why)->Allows(*ParseAddress("2001:db8::1")));
}

// An empty text is refused too, so a list that parses has at least one range. Leading zeros as in
// 010 are no address here, since some parsers read them as octal.
TEST(AllowList, RefusesWhatIsNoRange) {
    for (const char* text : {"", "plant.local", "10.1.2.0/33", "10.1.2.0/", "10.1.2.0/-1", "fd00::/129", "10.1.2",
                             "010.1.2.3", "10.1.2.0/24x", "10.1.2.0/8/8"}) {
        // Fresh for each text, so that a reason left by an earlier one cannot pass for this one's.
        std::string why;
        EXPECT_FALSE(ParseAllowList(text, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

// A unit is the bus's offset plus the station's address: 100 + 147 = 247 on the second bus. Unit
// 147 finds nothing, because an address without its offset is no unit, and neither does 100, which
// would be address 0.
TEST(UnitMap, FindsEachStationByItsBussOffset) {
    Config config;
    BusConfig a;
    a.stations = {{1, "a1"}, {2, "a2"}};
    BusConfig b;
    b.unitOffset = 100;
    b.stations = {{1, "b1"}, {147, "b147"}};
    config.buses = {a, b};
    const UnitMap units(config);
    const struct {
        uint8_t unit;
        bool found;
        int bus = 0, station = 0, address = 0;
    } cases[] = {
        {1, true, 0, 0, 1}, {2, true, 0, 1, 2}, {101, true, 1, 0, 1}, {247, true, 1, 1, 147}, {0, false},
        {3, false},         {100, false},       {147, false},         {248, false},           {255, false},
    };
    for (const auto& c : cases) {
        const auto target = units.Find(c.unit);
        // The cast prints the unit as a number; a uint8_t would come out as a character.
        ASSERT_EQ(target.has_value(), c.found) << int(c.unit);
        if (!target)
            continue;
        // Bus and station are positions in the configuration, counted from 0, while address is the
        // station's own number on its bus. Unit 247 gives 1, 1 and 147.
        EXPECT_EQ(target->bus, c.bus);
        EXPECT_EQ(target->station, c.station);
        EXPECT_EQ(target->address, c.address);
    }
}

}  // namespace
