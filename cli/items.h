// What the command line reads and writes: its words for the module model's
// settings and readings, and how each value is shown to people and scripts.
#pragma once

#include <QJsonDocument>
#include <QJsonValue>

#include <cstdint>
#include <string>
#include <vector>

#include "module/model.h"

namespace cli {

struct Item {
    std::string name;  // the command word: temps, temp, offset, ...
    model::Kind kind;
    bool perChannel;  // takes a channel number
    bool whole;       // all eight channels in one request
};

const std::vector<Item>& Items();
const Item* FindItem(const std::string& name);

// The model's row an item stands for at a channel (1..8 when per channel or
// whole, 0 otherwise).
const model::Setting& SettingOf(const Item& item, int channel);
// The JSON key of a reading: the model's key, or its list's key when whole.
std::string JsonKey(const Item& item, int channel);

// One JSON document on its own line of standard output.
void PrintJson(const QJsonDocument& document);

}  // namespace cli
