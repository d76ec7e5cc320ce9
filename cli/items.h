// What the command line reads and writes, in terms of the module's register
// map, and how each value is shown to people and to scripts.
#pragma once

#include <QJsonDocument>
#include <QJsonValue>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "module/lists.h"
#include "module/registers.h"

namespace cli {

struct Item {
    std::string name;  // the command word: temps, temp, offset, ...
    std::string key;   // the JSON key
    uint16_t address;  // first register
    int channels;      // 8 for a per-channel item read whole, 1 otherwise
    bool perChannel;   // takes a channel number
    reg::Encoding encoding;
    const lists::Rows* rows;              // the module's own rows for a list value
    std::vector<std::string> wordsByRow;  // what the command line calls each row
};

const std::vector<Item>& Items();
const Item* FindItem(const std::string& name);

// One register value as people read it ("23.5", "sensor error", "on") and
// as scripts do (23.5, null, "on").
struct Shown {
    std::string text;
    QJsonValue json;
};
Shown Show(const Item& item, uint16_t value, int modelRow);

// The row a word names for a list item (as the command line or the module
// writes it), or nothing.
std::optional<int> RowOfWord(const Item& item, const std::string& word);

// One JSON document on its own line of standard output.
void PrintJson(const QJsonDocument& document);

}  // namespace cli
