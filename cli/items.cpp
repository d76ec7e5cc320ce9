/*
 * Ties command words to the module model's settings through one fixed table: a word is looked up
 * to get its item, and the item with a channel then leads to the model's row or JSON key.
 */
#include "cli/items.h"

#include <cstdio>

namespace cli {

const std::vector<Item>& Items() {
    using K = model::Kind;
    // Built on the first call and kept until the program ends, so pointers from FindItem stay
    // valid. The two flags are perChannel, then whole.
    static const std::vector<Item> items = {
        {"temps", K::Temperature, false, true},    {"temp", K::Temperature, true, false},
        {"offsets", K::Offset, false, true},       {"offset", K::Offset, true, false},
        {"enables", K::Enable, false, true},       {"enable", K::Enable, true, false},
        {"id", K::HardwareId, false, false},       {"ntc", K::ModuleTemperature, false, false},
        {"addr", K::Station, false, false},        {"baud", K::BaudRate, false, false},
        {"parity", K::Parity, false, false},       {"stop", K::StopBits, false, false},
        {"backlight", K::Backlight, false, false}, {"sensor", K::SensorType, false, false},
    };
    return items;
}

// The match is exact, case included. An unknown word gives null, which callers must check first.
const Item* FindItem(const std::string& name) {
    for (const auto& item : Items()) {
        if (item.name == name)
            return &item;
    }
    return nullptr;
}

const model::Setting& SettingOf(const Item& item, int channel) { return model::SettingOf(item.kind, channel); }

std::string JsonKey(const Item& item, int channel) {
    // A whole item's key names the list, and channel is ignored.
    if (item.whole)
        return model::ListKey(item.kind);
    return SettingOf(item, channel).key;
}

void PrintJson(const QJsonDocument& document) {
    std::printf("%s\n", document.toJson(QJsonDocument::Compact).constData());
}

}  // namespace cli
