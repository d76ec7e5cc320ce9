/*
 * Picks the table of rows a control offers by comparing its name exactly, case included; "bt" and
 * "Combt" share one table, and an unlisted name gives nullptr, so test the result.
 */
#include "device/lists.h"

namespace lists {

const Rows* RowsOf(const std::string& control) {
    if (control == "bt" || control == "Combt")
        return &kBaudRates;
    if (control == "usart_stop")
        return &kDeviceStopBits;
    if (control == "usart_PS")
        return &kDeviceParity;
    if (control == "LED_ON")
        return &kBacklight;
    if (control == "CH_EN")
        return &kChannelEnable;
    if (control == "CHx")
        return &kChannels;
    if (control == "StopBit")
        return &kPortStopBits;
    if (control == "Parity")
        return &kPortParity;
    return nullptr;
}

}  // namespace lists
