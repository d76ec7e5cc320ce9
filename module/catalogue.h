// Sensor types per module model: the names the sensor list shows, in order,
// and the codes the module keeps in its sensor-type register. A code means
// different sensors under different models, so every conversion takes the
// model row chosen at that moment. Each type has two names: the one the
// windows translate and profiles store, and the one the command line
// prints in English.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace catalogue {

struct SensorType {
    std::string name;  // as the sensor list shows it before translation, and as profiles keep it: "K型热电偶"
    uint8_t code;
    std::string english;  // for English text: "type K thermocouple"
};

struct Model {
    std::string name;
    std::vector<SensorType> types;
};

// Rows of the model list: 0 "TRM4820R", 1 "TRM4820P", 2 "TRM4820K".
const std::vector<Model>& Models();

// The model at a row; nullptr for a row that is not 0, 1 or 2.
const Model* ModelAt(int modelRow);

// The model whose name matches ("R", "TRM4820R", any case); -1 when none.
int ModelRowByName(const std::string& name);

// The entry a code stands for under a model; nullptr when the model row is
// not 0, 1 or 2 or the model has no such code.
const SensorType* TypeOfCode(int modelRow, uint8_t code);

// The entry of a model with either name; nullptr when the model row is not
// 0, 1 or 2 or no entry has that name.
const SensorType* TypeOfName(int modelRow, const std::string& name);

// Whether a name is one of the type's two.
bool IsNameOf(const SensorType& type, const std::string& name);

// Code of entry intype of the model's list; 0 past its end. With no model
// row, outData keeps what the caller passed.
void ListIndex_to_type(int modelRow, uint8_t intype, uint8_t& outData);

// List index of the model's entry with code intype; -1 when the model has
// none. With no model row, outData keeps what the caller passed.
void type_to_ListIndex(int modelRow, uint8_t intype, int16_t& outData);

}  // namespace catalogue
