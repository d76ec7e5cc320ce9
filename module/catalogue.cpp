/*
 * Keeps the table of module models with their sensor lists, and converts between a model row, a
 * position in that model's list, a register code and a name. The code and name lookups check the
 * row through ModelAt, which answers nullptr for one outside the table. The table is built on
 * first use and stays unchanged, so pointers into it can be kept while the program runs.
 */
#include "module/catalogue.h"

#include <QtGlobal>

#include <cctype>

namespace catalogue {

// The sensor names the windows show translated, in the "Lists" context, and
// their English for the command line; names that are no Chinese read the
// same in both.
const std::vector<Model>& Models() {
    // Order carries meaning here: a model's position is its model row and a type's position is its
    // list index, so inserting or moving an entry renumbers those after it.
    static const std::vector<Model> models = {
        {"TRM4820R",
         {{QT_TRANSLATE_NOOP("Lists", "PT100三线"), 0, "Pt100 3-wire"},
          {QT_TRANSLATE_NOOP("Lists", "PT1000三线"), 1, "Pt1000 3-wire"},
          {"PT100+(+300mV)", 11, "PT100+(+300mV)"},
          {"PT1000+2V(20MA)", 12, "PT1000+2V(20MA)"}}},
        {"TRM4820P",
         {{QT_TRANSLATE_NOOP("Lists", "PT100两线"), 0, "Pt100 2-wire"},
          {QT_TRANSLATE_NOOP("Lists", "PT1000两线"), 1, "Pt1000 2-wire"}}},
        {"TRM4820K",
         {{QT_TRANSLATE_NOOP("Lists", "K型热电偶"), 16, "type K thermocouple"},
          {QT_TRANSLATE_NOOP("Lists", "J型热电偶"), 17, "type J thermocouple"},
          {QT_TRANSLATE_NOOP("Lists", "R型热电偶"), 18, "type R thermocouple"},
          {QT_TRANSLATE_NOOP("Lists", "S型热电偶"), 19, "type S thermocouple"},
          {QT_TRANSLATE_NOOP("Lists", "T型热电偶"), 20, "type T thermocouple"},
          {QT_TRANSLATE_NOOP("Lists", "E型热电偶"), 21, "type E thermocouple"},
          {QT_TRANSLATE_NOOP("Lists", "B型热电偶"), 22, "type B thermocouple"},
          {QT_TRANSLATE_NOOP("Lists", "N型热电偶"), 23, "type N thermocouple"},
          {"±75mV", 11, "±75mV"},
          {"+2V", 12, "+2V"}}},
    };
    return models;
}

const Model* ModelAt(int modelRow) {
    const auto& models = Models();
    if (modelRow < 0 || modelRow >= static_cast<int>(models.size()))
        return nullptr;
    return &models[static_cast<size_t>(modelRow)];
}

int ModelRowByName(const std::string& name) {
    std::string upper;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // the bytes of a non-ASCII name can be.
    for (char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto& models = Models();
    for (size_t row = 0; row < models.size(); ++row) {
        const std::string& full = models[row].name;
        // The last letter alone is enough: "k" becomes "K", the end of "TRM4820K", and gives row
        // 2. An empty name matches neither form. A new model needs its own last letter, or the
        // earlier row wins.
        if (upper == full || upper == full.substr(full.size() - 1))
            return static_cast<int>(row);
    }
    return -1;
}

const SensorType* TypeOfCode(int modelRow, uint8_t code) {
    // Must start at -1: type_to_ListIndex leaves it untouched for a bad model row, and only a
    // negative index keeps the result from dereferencing a null model.
    int16_t index = -1;
    type_to_ListIndex(modelRow, code, index);
    return index >= 0 ? &ModelAt(modelRow)->types[static_cast<size_t>(index)] : nullptr;
}

const SensorType* TypeOfName(int modelRow, const std::string& name) {
    const Model* model = ModelAt(modelRow);
    for (size_t i = 0; model && i < model->types.size(); ++i) {
        if (IsNameOf(model->types[i], name))
            return &model->types[i];
    }
    return nullptr;
}

bool IsNameOf(const SensorType& type, const std::string& name) { return name == type.name || name == type.english; }

void ListIndex_to_type(int modelRow, uint8_t intype, uint8_t& outData) {
    const Model* model = ModelAt(modelRow);
    if (!model)
        return;
    // Entry 1 of row 2 gives 17. The 0 given past the end is also the code of the first entry of
    // rows 0 and 1.
    outData = intype < model->types.size() ? model->types[intype].code : 0;
}

void type_to_ListIndex(int modelRow, uint8_t intype, int16_t& outData) {
    const Model* model = ModelAt(modelRow);
    if (!model)
        return;
    // Set only after the row check, so a code the model lacks gives -1 while a bad row leaves the
    // caller's value alone. Code 17 under row 2 gives 1.
    outData = -1;
    for (size_t i = 0; i < model->types.size(); ++i) {
        if (model->types[i].code == intype) {
            outData = static_cast<int16_t>(i);
            return;
        }
    }
}

}  // namespace catalogue
