/*
 * Each function here takes the text of one bus key, checks it and writes the result into a
 * BusDraft, returning an empty string on success or the message to show on refusal. BusKeys ties
 * the key names to these functions, so a caller can look a name up and call what it finds without
 * knowing the key. Numbers are range-checked before they are narrowed to the draft's int fields.
 * Stations take two steps: the draft keeps each station's own model, or its absence, beside the
 * bus-wide model, because this code never combines the two.
 */
#include <set>
#include <string>

#include "commission/settings.h"
#include "gateway/configkeys.h"
#include "gateway/mqttnames.h"
#include "module/catalogue.h"
#include "module/lists.h"
#include "module/model.h"
#include "serial/global.h"
#include "serial/portmap.h"

namespace gateway::configkeys {

using namespace configtext;

namespace {

// Takes one of three forms, told apart by how the text starts: a network address, COMn or an
// absolute path. Only the spelling is judged, so a device that is not plugged in is accepted, and
// the port is stored as written.
std::string BusPort(BusDraft& d, const std::string& v) {
    if (portmap::IsNetworkAddress(v)) {
        if (!portmap::ParseNetworkAddress(v))
            return v + " is not a serial server's address: write tcp://HOST:PORT with PORT 1 to 65535";
    } else if (v.rfind("COM", 0) == 0) {
        // For COM12 the number checked is 12. The prefix is matched in capitals only, so com12
        // falls through to the last branch and is refused as no port at all.
        const auto n = Whole(v.substr(3));
        if (!n || *n < portmap::kFirstPort || *n > portmap::kLastPort)
            return v + " is not a port number: use COM" + std::to_string(portmap::kFirstPort) + " to COM" +
                   std::to_string(portmap::kLastPort);
    } else if (v.empty() || v.front() != '/') {
        // The test for an empty value comes before front(), which is undefined on an empty string.
        return Shown(v) + " is not a port: use COMn, a device path such as /dev/ttyUSB0 or tcp://HOST:PORT";
    }
    d.bus.port = v;
    return {};
}

// A listed rate counts only if BaudToCode has a code for it, and the refusal names just those
// rates. The value is compared as text, so 9600 matches but 09600 does not.
std::string BusBaud(BusDraft& d, const std::string& v) {
    std::vector<std::string> usable;
    for (const auto& rate : lists::kBaudRates) {
        if (Global::BaudToCode(std::stoi(rate)) != -1)
            usable.push_back(rate);
    }
    for (const auto& rate : usable) {
        if (v == rate) {
            d.bus.baud = std::stol(rate);
            return {};
        }
    }
    return Shown(v) + " is not a rate this tool can open; use one of " + Join(usable);
}

// The index stored is the word's place in the list, ignoring case, so the order of the list is
// part of its meaning: for parity, 0 must stay none, 1 odd and 2 even. A word that is not found
// leaves index as it was.
std::string Choice(const std::string& v, const lists::Rows& words, int& index) {
    for (size_t i = 0; i < words.size(); ++i) {
        if (Lower(v) == Lower(words[i])) {
            index = static_cast<int>(i);
            return {};
        }
    }
    return Shown(v) + " is not one of " + Join(words);
}

// The value is in seconds and is kept in milliseconds: 0.5 becomes 500. The upper limit of a day
// is 86400000 ms, which fits an int.
std::string BusInterval(BusDraft& d, const std::string& v) {
    const auto ms = Milliseconds(v);
    if (!ms || *ms > 86400L * 1000)
        return Shown(v) + " is not seconds from 0 to 86400 (such as 0.5; 0 polls as fast as the line allows)";
    d.bus.intervalMs = static_cast<int>(*ms);
    return {};
}

// The row is written even when the name is unknown, and is then negative, so a caller must look at
// the returned message before using it.
std::string Model(const std::string& v, int& row) {
    row = catalogue::ModelRowByName(v);
    return row < 0 ? Shown(v) + " is not a model: use R, P or K" : std::string();
}

// Splits one token at its colons: 2:kiln:K gives address 2, name kiln and the catalogue row of K
// in ownModel. The station is filled in only after every check has passed, and its modelRow is
// left alone, since the bus's model key may stand elsewhere in the section.
std::string Station(const std::string& token, StationConfig& s, int& ownModel) {
    const auto parts = Split(token, ':');
    if (parts.size() < 2 || parts.size() > 3)
        return token + " is not ADDRESS:NAME or ADDRESS:NAME:MODEL";
    const auto address = Whole(parts[0]);
    if (!address || *address < model::kFirstStation || *address > model::kLastStation)
        return token + ": the address must be " + std::to_string(model::kFirstStation) + " to " +
               std::to_string(model::kLastStation);
    // The broker's rule first, so that a name that would read as another
    // is said to be one, without echoing it; Home Assistant ids then keep
    // a name to ASCII.
    const std::string level = parts[1].empty() ? "" : mqttnames::CheckTopicLevel(parts[1], kNameLimit);
    if (!level.empty())
        return "station " + parts[0] + "'s name: " + level;
    // An empty name skips the topic check above and is refused here, with the same message as a
    // name holding a forbidden character.
    if (parts[1].empty() || !AllOf(parts[1], "_-"))
        return token + ": a name is made of letters, digits, _ and - only";
    if (Lower(parts[1]) == "gateway")
        return token + ": the name gateway is kept for the gateway's own topics";
    // -1 means that the token names no model, which is different from row 0, a real model.
    ownModel = -1;
    if (parts.size() == 3 && !Model(parts[2], ownModel).empty())
        return token + ": " + Shown(parts[2]) + " is not a model: use R, P or K";
    s.address = static_cast<int>(*address);
    s.name = parts[1];
    return {};
}

// Only addresses are compared here: names must be unique across the whole file, which one bus's
// draft cannot tell.
std::string BusStations(BusDraft& d, const std::string& v) {
    const auto tokens = Words(v);
    if (tokens.empty())
        return "wanted at least one station: ADDRESS:NAME[:MODEL], such as 1:boiler 2:kiln:K";
    std::set<int> addresses;
    for (const auto& token : tokens) {
        StationConfig s;
        int ownModel = -1;
        const std::string problem = Station(token, s, ownModel);
        if (!problem.empty())
            return problem;
        if (!addresses.insert(s.address).second)
            return token + ": address " + std::to_string(s.address) + " is already a station of this bus";
        // The two lists grow together: entry i of ownModels belongs to station i, so nothing may
        // be added to one without the other.
        d.bus.stations.push_back(s);
        d.ownModels.push_back(ownModel);
    }
    return {};
}

// Groups are expanded at once into the keys of their settings, so the draft never holds the words
// offsets or enables. Repeats, or a key named both alone and through its group, collapse in the
// set. An empty value is accepted and adds nothing.
std::string BusWritable(BusDraft& d, const std::string& v) {
    using commission::Kind;
    for (const auto& word : Words(v)) {
        const bool group = word == "offsets" || word == "enables";
        if (!group && commission::IndexOfKey(word) < 0) {
            std::vector<std::string> keys = {"offsets", "enables"};
            for (const auto& s : commission::Settings())
                keys.push_back(s.key);
            return word + " is not a setting: use " + Join(keys);
        }
        for (const auto& s : commission::Settings()) {
            // For a word that is no group this comes out as Enable, but is not used: the next line
            // then compares the key instead.
            const Kind kind = word == "offsets" ? Kind::Offset : Kind::Enable;
            if (group ? s.kind == kind : s.key == word)
                d.bus.writable.insert(s.key);
        }
    }
    return {};
}

std::string BusPublish(BusDraft& d, const std::string& v) {
    const std::string word = Lower(v);
    if (word != "every_poll" && word != "on_change")
        return Shown(v) + " is not one of every_poll, on_change";
    d.bus.publishOnChange = word == "on_change";
    return {};
}

// Degrees with up to three decimals, in the C locale whatever the system's.
std::string BusDeadband(BusDraft& d, const std::string& v) {
    // Milliseconds serves here as a parser of thousandths: 0.5 degrees becomes 500, and the limit
    // of 100000 is 100 degrees.
    const auto milli = Milliseconds(v);
    if (!milli || *milli > 100000)
        return Shown(v) + " is not degrees from 0 to 100 (such as 0.5)";
    d.bus.deadbandMilli = static_cast<int>(*milli);
    return {};
}

}  // namespace

// The table is built at the first call and lives until the program ends, so the returned reference
// stays valid. The largest unit_offset, 246, puts station 1 at unit 247, the highest Modbus
// address.
const std::vector<std::pair<std::string, BusKey>>& BusKeys() {
    static const std::vector<std::pair<std::string, BusKey>> keys = {
        {"port", BusPort},
        {"baud", BusBaud},
        {"parity", [](BusDraft& d, const std::string& v) { return Choice(v, lists::kParityWords, d.bus.parityIndex); }},
        {"stop", [](BusDraft& d, const std::string& v) { return Choice(v, lists::kPortStopBits, d.bus.stopIndex); }},
        {"interval", BusInterval},
        {"timeout", [](BusDraft& d, const std::string& v) { return WholeIn(v, 10, 10000, d.bus.timeoutMs); }},
        {"model", [](BusDraft& d, const std::string& v) { return Model(v, d.modelRow); }},
        {"stations", BusStations},
        {"writable", BusWritable},
        {"publish", BusPublish},
        {"deadband", BusDeadband},
        {"heartbeat", [](BusDraft& d, const std::string& v) { return WholeIn(v, 1, 86400, d.bus.heartbeatS); }},
        {"unit_offset", [](BusDraft& d, const std::string& v) { return WholeIn(v, 0, 246, d.bus.unitOffset); }},
        {"rs485",
         [](BusDraft& d, const std::string& v) {
             const auto mode = direction::ModeOf(Lower(v));
             if (!mode)
                 return Shown(v) + " is not one of off, kernel, rts, rts_inverted";
             d.bus.direction.mode = *mode;
             // Written out in full because both returns of a lambda without a declared return type
             // must have the same type, and {} has none.
             return std::string();
         }},
        {"rts_delay_before",
         [](BusDraft& d, const std::string& v) {
             return WholeIn(v, 0, direction::kMaxDelayMs, d.bus.direction.delayBeforeMs);
         }},
        {"rts_delay_after",
         [](BusDraft& d, const std::string& v) {
             return WholeIn(v, 0, direction::kMaxDelayMs, d.bus.direction.delayAfterMs);
         }},
    };
    return keys;
}

}  // namespace gateway::configkeys
