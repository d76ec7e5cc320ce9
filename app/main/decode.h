// Turns an answer of the module, under the code of the awaited request, into
// the changes the window makes to its controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module/registers.h"
#include "rtu/codec.h"

namespace decode {

struct Update {
    enum class Kind {
        SetText,    // a text box, or the edit text of an editable list
        SelectRow,  // a list; row -1 clears the selection
        Message,    // a message box with the application's title
    };
    Kind kind;
    std::string control;
    std::string text;
    int row = -1;
    // With SetText: the text is the module's own error marker, and this says
    // why, for the control to be marked with.
    std::string fault;

    bool operator==(const Update& o) const {
        return kind == o.kind && control == o.control && text == o.text && row == o.row && fault == o.fault;
    }
};

struct Context {
    int modelRow = -1;                     // selected row of the model list, -1 for none
    int sensorRows = 0;                    // rows the sensor list holds now
    uint16_t resetCode = reg::kResetCode;  // the reset's code, which the module echoes
};

// frame: an answer, normally one already matched to its request; any bytes
// are safe. Only register values that the answer really carries are shown:
// the bytes covered by its byte count, never its CRC, and nothing of an
// exception answer.
std::vector<Update> DecodeAnswer(const ByteArray& frame, int32_t code, const Context& context);

// Why a temperature shows "错误": the module's sensor error marker.
std::string SensorErrorReason();

}  // namespace decode
