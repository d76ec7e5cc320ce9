/*
 * Describes the main window's fixed design as one constant table: which controls exist, which
 * frame holds each, and their captions, places in twips, font sizes and tips. Nothing here creates
 * or moves a widget. The fitting code walks the whole table twice, first to set fonts and measure
 * texts, then to place every control with the factors found, and looks up each widget by the row's
 * name. A row's name therefore ties its design to the live control, while the lookup at the end
 * goes the other way, from a name to its row.
 */
#include "app/main/mainlayout.h"

#include <QtGlobal>

#include <cstring>

namespace mainlayout {

namespace {

// Sizes in points before any growth. FitToText multiplies a row's size by the font growth at every
// fit, so the table must hold the unscaled figure: the title's 27.75 at a growth of 1.2 is shown
// at 33.3. W is also the size FitToText starts from for the window's own font, so rows with W keep
// the same size as the window.
constexpr double W = kWindowFontPt;
// Not limited to frames: the channel boxes and their read buttons use it too, while Frame1 takes
// S. Every row needs a size of its own, because FitToText sets each control's font from its row
// and does not rely on the one its frame has.
constexpr double F = kFrameFontPt;
// Used among others for the buttons on a frame's top edge, which are only 270 twips, or 18 pixels,
// high. Only widths are measured against the texts; the vertical factor follows the font growth
// alone. A larger size here could widen the window to fit, but no row would become taller for it,
// so check the heights of the rows that use it.
constexpr double S = kSmallFontPt;
// The macro only marks the text for the translation tools and leaves the source string as it is,
// so the translation has to be looked up at run time under the same context, "Main". All eight
// offset boxes share this tip. The range in it is plain text: the question asked before an offset
// is written takes its limits from the module model's constants, so a changed range has to be
// changed in both places.
constexpr const char* kOffsetTip = QT_TRANSLATE_NOOP("Main", "设置范围为(-12.8~12.7)");

// Rows of the two channel frames.
constexpr int RowTop(int channel) { return 360 + channel * 450; }

}  // namespace

// Returns the same table at every call, so callers may keep references to its rows, and nested
// walks are fine: TitleRoom goes through the table again while FitToText is still in its own loop.
// The channel rows come from RowTop, which counts from 0. Channel 7 starts at 360 + 7 * 450 = 3510
// and its box ends at 3870, which leaves 90 twips above the buttons at 3960 that act on all
// channels; a taller step would run into them.
const std::vector<Control>& Controls() {
    // Built once, at the first call. A row with a parent is placed relative to that frame, and the
    // frame's row comes before its children. Keep figures multiples of 15, since unstretched
    // places use whole-number division. A child with top 0 shortens its frame's title room:
    // Command42 at 2040 leaves Frame10's title 136 of 209 pixels. The narrowest texts drive the
    // whole window: if cmdClosePort, 555 twips or 37 pixels wide, needed 40 pixels, the horizontal
    // factor would be at least 41 * 15 / 555, about 1.11. Captions "0" and "" are not marked for
    // translation.
    static const std::vector<Control> controls = {
        // name, kind, parent, caption, left, top, width, height, font, tool tip
        // As tall as the Song face's line at this size, down to the connection
        // frame: a shorter label cuts the descenders of a translated title.
        {"Label5", Kind::Label, nullptr, QT_TRANSLATE_NOOP("Main", "TRM4820 调试软件"), 225, 30, 9360, 810, 27.75,
         nullptr},

        {"Frame1", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "通迅口"), 240, 840, 3930, 1095, S, nullptr},
        {"ComboPort", Kind::List, "Frame1", nullptr, 120, 240, 975, 300, S, nullptr},
        {"Combt", Kind::List, "Frame1", nullptr, 1200, 240, 1215, 330, F, QT_TRANSLATE_NOOP("Main", "不支持43000")},
        {"StopBit", Kind::List, "Frame1", nullptr, 2520, 240, 1215, 330, F, QT_TRANSLATE_NOOP("Main", "不支持1.5位")},
        {"cmdClosePort", Kind::Button, "Frame1", QT_TRANSLATE_NOOP("Main", "关闭"), 480, 600, 555, 345, S, nullptr},
        {"cmdOpenPort", Kind::Button, "Frame1", QT_TRANSLATE_NOOP("Main", "打开"), 1440, 585, 585, 345, S, nullptr},
        {"Parity", Kind::List, "Frame1", nullptr, 2520, 600, 1215, 330, F, QT_TRANSLATE_NOOP("Main", "不支持43000")},
        // Its place inside the connection frame lies past the frame's right
        // edge, where nobody could reach it; it stands at the left end of the
        // title row instead, clear of the centred title text.
        {"Command1", Kind::Button, nullptr, QT_TRANSLATE_NOOP("Main", "自动查找"), 240, 225, 1335, 495, F,
         QT_TRANSLATE_NOOP("Main", "请先关闭串口")},

        // The address frame gives up a little room for the model list, whose
        // entries ("TRM4820R") show whole in it.
        {"Frame15", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "地址"), 4245, 1080, 900, 810, F, nullptr},
        {"Slaveaddr", Kind::ValueBox, "Frame15", "0", 90, 300, 720, 360, F,
         QT_TRANSLATE_NOOP("Main", "需要配置的设备的站地址,广播用0")},

        // The list stands below its frame's caption, which is in the larger
        // face: at the frame's own top it covers the caption's foot.
        {"Frame8", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "型号选择"), 5220, 1200, 1635, 615, F, nullptr},
        {"Model", Kind::EditableList, "Frame8", QT_TRANSLATE_NOOP("Main", "请选择"), 75, 330, 1485, 285, S, nullptr},

        {"Command61", Kind::Button, nullptr, QT_TRANSLATE_NOOP("Main", "复位通信参数"), 6960, 1200, 1335, 495, S,
         QT_TRANSLATE_NOOP("Main", "在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1")},
        {"Command59", Kind::Button, nullptr, QT_TRANSLATE_NOOP("Main", "重启模块"), 8400, 1080, 1335, 615, W, nullptr},

        {"Frame3", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "实时温度(℃)"), 225, 2025, 2895, 4620, F, nullptr},
        {"CH1", Kind::ValueBox, "Frame3", "", 120, RowTop(0), 1335, 360, F, nullptr},
        {"Command8", Kind::Button, "Frame3", QT_TRANSLATE_NOOP("Main", "读取CH1"), 1560, RowTop(0), 1215, 360, F,
         nullptr},
        {"CH2", Kind::ValueBox, "Frame3", "", 120, RowTop(1), 1335, 360, F, nullptr},
        {"Command9", Kind::Button, "Frame3", QT_TRANSLATE_NOOP("Main", "读取CH2"), 1560, RowTop(1), 1215, 360, F,
         nullptr},
        {"CH3", Kind::ValueBox, "Frame3", "", 120, RowTop(2), 1335, 360, F, nullptr},
        {"Command10", Kind::Button, "Frame3", QT_TRANSLATE_NOOP("Main", "读取CH3"), 1560, RowTop(2), 1215, 360, F,
         nullptr},
        {"CH4", Kind::ValueBox, "Frame3", "", 120, RowTop(3), 1335, 360, F, nullptr},
        {"Command11", Kind::Button, "Frame3", QT_TRANSLATE_NOOP("Main", "读取CH4"), 1560, RowTop(3), 1215, 360, F,
         nullptr},
        {"CH5", Kind::ValueBox, "Frame3", "", 120, RowTop(4), 1335, 360, F, nullptr},
        {"Command29", Kind::Button, "Frame3", QT_TRANSLATE_NOOP("Main", "读取CH5"), 1560, RowTop(4), 1215, 360, F,
         nullptr},
        {"CH6", Kind::ValueBox, "Frame3", "", 120, RowTop(5), 1335, 360, F, nullptr},
        {"Command30", Kind::Button, "Frame3", QT_TRANSLATE_NOOP("Main", "读取CH6"), 1560, RowTop(5), 1215, 360, F,
         nullptr},
        {"CH7", Kind::ValueBox, "Frame3", "", 120, RowTop(6), 1335, 360, F, nullptr},
        {"Command31", Kind::Button, "Frame3", QT_TRANSLATE_NOOP("Main", "读取CH7"), 1560, RowTop(6), 1215, 360, F,
         nullptr},
        {"CH8", Kind::ValueBox, "Frame3", "", 120, RowTop(7), 1335, 360, F, nullptr},
        {"Command32", Kind::Button, "Frame3", QT_TRANSLATE_NOOP("Main", "读取CH8"), 1560, RowTop(7), 1215, 360, F,
         nullptr},
        {"Command12", Kind::Button, "Frame3", QT_TRANSLATE_NOOP("Main", "读取所有"), 1560, 3960, 1215, 420, F, nullptr},

        {"Frame2", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "偏移值设置"), 3240, 2025, 3135, 4620, F,
         QT_TRANSLATE_NOOP("Main", "(-12.8-12.7)")},
        {"Command24", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "Reset"), 2340, 0, 675, 270, S, nullptr},
        {"Command3", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "设置"), 120, RowTop(0), 735, 360, F, nullptr},
        {"just1", Kind::ValueBox, "Frame2", "0", 960, RowTop(0), 1095, 360, F, kOffsetTip},
        {"Command2", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "读取"), 2160, RowTop(0), 855, 360, F, nullptr},
        {"Command13", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "设置"), 120, RowTop(1), 735, 360, F, nullptr},
        {"just2", Kind::ValueBox, "Frame2", "0", 960, RowTop(1), 1095, 360, F, kOffsetTip},
        {"Command14", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "读取"), 2160, RowTop(1), 855, 360, F, nullptr},
        {"Command15", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "设置"), 120, RowTop(2), 735, 360, F, nullptr},
        {"just3", Kind::ValueBox, "Frame2", "0", 960, RowTop(2), 1095, 360, F, kOffsetTip},
        {"Command16", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "读取"), 2160, RowTop(2), 855, 360, F, nullptr},
        {"Command17", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "设置"), 120, RowTop(3), 735, 360, F, nullptr},
        {"just4", Kind::ValueBox, "Frame2", "0", 960, RowTop(3), 1095, 360, F, kOffsetTip},
        {"Command18", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "读取"), 2160, RowTop(3), 855, 360, F, nullptr},
        {"Command40", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "设置"), 120, RowTop(4), 735, 360, F, nullptr},
        {"just5", Kind::ValueBox, "Frame2", "0", 960, RowTop(4), 1095, 360, F, kOffsetTip},
        {"Command41", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "读取"), 2160, RowTop(4), 855, 360, F, nullptr},
        {"Command39", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "设置"), 120, RowTop(5), 735, 360, F, nullptr},
        {"just6", Kind::ValueBox, "Frame2", "0", 960, RowTop(5), 1095, 360, F, kOffsetTip},
        {"Command38", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "读取"), 2160, RowTop(5), 855, 360, F, nullptr},
        {"Command37", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "设置"), 120, RowTop(6), 735, 360, F, nullptr},
        {"just7", Kind::ValueBox, "Frame2", "0", 960, RowTop(6), 1095, 360, F, kOffsetTip},
        {"Command35", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "读取"), 2160, RowTop(6), 855, 360, F, nullptr},
        {"Command34", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "设置"), 120, RowTop(7), 735, 360, F, nullptr},
        {"just8", Kind::ValueBox, "Frame2", "0", 960, RowTop(7), 1095, 360, F, kOffsetTip},
        {"Command33", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "读取"), 2160, RowTop(7), 855, 360, F, nullptr},
        {"Command19", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "设置所有"), 120, 3960, 1335, 420, F, nullptr},
        {"Command22", Kind::Button, "Frame2", QT_TRANSLATE_NOOP("Main", "读取所有"), 1680, 3960, 1335, 420, F, nullptr},

        {"Frame4", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "传感器类型设置"), 6600, 1920, 3135, 945, F,
         nullptr},
        {"Command56", Kind::Button, "Frame4", QT_TRANSLATE_NOOP("Main", "Reset"), 2340, 0, 675, 270, S, nullptr},
        {"Command26", Kind::Button, "Frame4", QT_TRANSLATE_NOOP("Main", "设置"), 120, 420, 735, 360, F, nullptr},
        {"Array_type_CH1", Kind::EditableList, "Frame4", QT_TRANSLATE_NOOP("Main", "请选择"), 900, 435, 1335, 330, S,
         nullptr},
        {"Command27", Kind::Button, "Frame4", QT_TRANSLATE_NOOP("Main", "读取"), 2280, 420, 735, 360, F, nullptr},

        {"Frame5", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "站地址设置"), 6600, 3000, 3135, 855, F, nullptr},
        {"Command21", Kind::Button, "Frame5", QT_TRANSLATE_NOOP("Main", "设置"), 120, 360, 735, 360, F, nullptr},
        {"fhGPRSaddr", Kind::ValueBox, "Frame5", "", 960, 360, 1215, 360, F, nullptr},
        {"Command20", Kind::Button, "Frame5", QT_TRANSLATE_NOOP("Main", "读取"), 2280, 360, 735, 360, F, nullptr},

        {"Frame7", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "波特率"), 6600, 3960, 3135, 855, F, nullptr},
        {"Command6", Kind::Button, "Frame7", QT_TRANSLATE_NOOP("Main", "设置"), 120, 360, 735, 360, F, nullptr},
        {"bt", Kind::List, "Frame7", nullptr, 960, 375, 1215, 330, F, QT_TRANSLATE_NOOP("Main", "不支持43000")},
        {"Command7", Kind::Button, "Frame7", QT_TRANSLATE_NOOP("Main", "读取"), 2280, 360, 735, 360, F, nullptr},

        {"Frame23", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "校验"), 6600, 4920, 3135, 765, F, nullptr},
        {"Command60", Kind::Button, "Frame23", QT_TRANSLATE_NOOP("Main", "设置"), 120, 300, 735, 360, F, nullptr},
        {"usart_PS", Kind::List, "Frame23", nullptr, 960, 315, 1215, 330, F,
         QT_TRANSLATE_NOOP("Main", "可设置为物理量或AD值显示")},
        {"Command28", Kind::Button, "Frame23", QT_TRANSLATE_NOOP("Main", "读取"), 2280, 300, 735, 360, F, nullptr},

        {"Frame24", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "停止位"), 6600, 5760, 3135, 735, F, nullptr},
        {"Command64", Kind::Button, "Frame24", QT_TRANSLATE_NOOP("Main", "设置"), 120, 300, 735, 360, F, nullptr},
        {"usart_stop", Kind::List, "Frame24", nullptr, 960, 315, 1215, 330, F,
         QT_TRANSLATE_NOOP("Main", "PC端不支持1.5，可使用2.0停止位测试")},
        {"Command65", Kind::Button, "Frame24", QT_TRANSLATE_NOOP("Main", "读取"), 2280, 300, 735, 360, F, nullptr},

        {"Frame11", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "ID"), 240, 6840, 2895, 900, F, nullptr},
        {"random_ID", Kind::ValueBox, "Frame11", "", 120, 360, 1455, 360, F, QT_TRANSLATE_NOOP("Main", "硬件随机编号")},
        {"Command36", Kind::Button, "Frame11", QT_TRANSLATE_NOOP("Main", "读取"), 1800, 360, 855, 360, F, nullptr},

        {"Frame9", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "通道选择"), 3240, 6840, 3135, 900, F, nullptr},
        {"CHx", Kind::List, "Frame9", nullptr, 600, 375, 1935, 330, F,
         QT_TRANSLATE_NOOP("Main", "蓝色项都需要先选定通道")},

        {"Frame10", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "通道使能"), 6600, 6840, 3135, 900, F, nullptr},
        {"Command42", Kind::Button, "Frame10", QT_TRANSLATE_NOOP("Main", "set all CH"), 2040, 0, 975, 270, S, nullptr},
        {"Command43", Kind::Button, "Frame10", QT_TRANSLATE_NOOP("Main", "设置"), 120, 420, 735, 360, F, nullptr},
        {"CH_EN", Kind::List, "Frame10", nullptr, 960, 435, 1215, 330, F, nullptr},
        {"Command44", Kind::Button, "Frame10", QT_TRANSLATE_NOOP("Main", "读取"), 2280, 420, 735, 360, F, nullptr},

        {"Frame6", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "模块温度"), 240, 7920, 2895, 900, F, nullptr},
        {"NtcTemp", Kind::ValueBox, "Frame6", "", 120, 360, 1455, 360, F,
         QT_TRANSLATE_NOOP("Main", "只有K型有冷端温度")},
        {"Command25", Kind::Button, "Frame6", QT_TRANSLATE_NOOP("Main", "读取"), 1800, 360, 855, 360, F, nullptr},

        {"Frame12", Kind::Frame, nullptr, QT_TRANSLATE_NOOP("Main", "背光"), 3240, 7920, 3135, 885, F, nullptr},
        {"Command74", Kind::Button, "Frame12", QT_TRANSLATE_NOOP("Main", "设置"), 120, 360, 735, 360, F, nullptr},
        {"LED_ON", Kind::List, "Frame12", nullptr, 960, 375, 1215, 330, F,
         QT_TRANSLATE_NOOP("Main", "可设置为物理量或AD值显示")},
        {"Command73", Kind::Button, "Frame12", QT_TRANSLATE_NOOP("Main", "读取"), 2280, 360, 735, 360, F, nullptr},

        // In the free corner right of the backlight frame, below the channel
        // enables.
        {"cmdTrend", Kind::Button, nullptr, QT_TRANSLATE_NOOP("Main", "趋势"), 6600, 7920, 1335, 495, F,
         QT_TRANSLATE_NOOP("Main", "温度趋势图、报警、统计和CSV记录")},
        {"cmdCommission", Kind::Button, nullptr, QT_TRANSLATE_NOOP("Main", "批量配置"), 8400, 7920, 1335, 495, F,
         QT_TRANSLATE_NOOP("Main", "从配置文件批量配置模块：比较、写入并校验、校准、记录")},

        {"Command23", Kind::Button, nullptr, QT_TRANSLATE_NOOP("Main", "CLR"), 8520, 8880, 825, 330, W, nullptr},
        {"txtMonitor", Kind::Monitor, nullptr, nullptr, 240, 9000, 9450, 1605, S, nullptr},
    };
    // The vector is const and never grows after it is built, so row addresses stay valid until
    // static objects are destroyed at exit. The names, captions and tips in it are pointers to
    // string literals, which need no owner.
    return controls;
}

// Gives the row itself, not a copy, so the result must not be deleted. The name must not be null,
// because strcmp reads it at once. The fitting code also picks out "ComboPort" and
// "Array_type_CH1" by their text, so renaming a row means changing such literals as well;
// otherwise the port list, for one, would start to count in the width demands.
const Control* Find(const char* name) {
    // A linear walk in table order, so if two rows had the same name the first would be returned
    // and the second could not be found here. Keep names unique.
    for (const auto& c : Controls()) {
        // Compares the characters, not the pointers, so a name from another source file matches
        // too. The whole name has to agree, case included: "CH1" finds the temperature box and not
        // "Array_type_CH1".
        if (std::strcmp(c.name, name) == 0)
            return &c;
    }
    // An unknown name is an ordinary result and not an error, so a caller has to test for null
    // before using the row.
    return nullptr;
}

}  // namespace mainlayout
