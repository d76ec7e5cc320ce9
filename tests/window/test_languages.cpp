// The windows in English and Russian: which language is chosen, the main
// window's menu that chooses it, and every window and message with no
// Chinese left in it.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <optional>

#include "app/shell/frmsplash.h"
#include "tests/support/commissionrig.h"
#include "tests/support/language.h"
#include "tests/window/trendrig.h"

using language::Language;

namespace {

// Chinese is left out because the source texts are Chinese themselves, so a scan for leftover
// Chinese would always fail on it.
const Language kTranslated[] = {Language::English, Language::Russian};

std::string Name(Language l) { return language::Code(l); }

// Text and title are scanned separately, so a box with Chinese in both gives two lines. An empty
// result means nothing was found, which is why callers compare it with "".
std::string ChineseInBoxes(const RecordingBoxes& boxes) {
    std::string out;
    for (const auto& b : boxes.shown) {
        for (const std::string& text : {b.text, b.title})
            if (HasChinese(QString::fromStdString(text)))
                out += "message box: " + text + "\n";
    }
    return out;
}

// Finds the submenu by its object name, not its title, because the title changes with the
// language. The result is null when the menu has no such child, so the first use below asserts on
// it.
QMenu* LanguageMenu(QMenu& menu) { return menu.findChild<QMenu*>("mnuLanguage"); }

}  // namespace

// A saved value counts only if it is exactly one of the known codes; otherwise the system's list
// is walked in order. With de-DE, ru-RU, zh-CN and nothing saved, German is passed over and
// Russian is the first match. When nothing matches, the answer is English.
TEST(Languages, TheSavedChoiceWinsOverTheSystemsFirstLanguageWeSpeak) {
    struct Case {
        QStringList ui;
        std::optional<std::string> saved;
        Language expected;
    } cases[] = {
        {{"zh-CN", "zh"}, std::nullopt, Language::Chinese},
        {{"zh-TW"}, std::nullopt, Language::Chinese},
        {{"ru-RU", "ru"}, std::nullopt, Language::Russian},
        {{"en-US", "en"}, std::nullopt, Language::English},
        {{"de-DE", "de"}, std::nullopt, Language::English},
        {{"C"}, std::nullopt, Language::English},
        {{}, std::nullopt, Language::English},
        {{"de-DE", "ru-RU", "zh-CN"}, std::nullopt, Language::Russian},  // LANGUAGE=de:ru:zh
        {{"en-GB", "zh-CN"}, std::nullopt, Language::English},
        {{"zhx"}, std::nullopt, Language::English},  // not Chinese, only its first letters
        {{"ru-RU"}, "zh", Language::Chinese},
        {{"zh-CN"}, "en", Language::English},
        {{"C"}, "ru", Language::Russian},
        {{"ru-RU"}, "", Language::Russian},
        {{"ru-RU"}, "fr", Language::Russian},
        {{"zh-CN"}, "EN", Language::Chinese},  // the values are lower case
    };
    for (const auto& c : cases) {
        MemorySettings settings;
        // With no saved value the key stays absent. The blank string is a case of its own, and
        // both must fall back to the system's list.
        if (c.saved)
            settings.values["Config/Language"] = *c.saved;
        EXPECT_EQ(language::Chosen(settings, c.ui), c.expected)
            << c.ui.join(",").toStdString() << " saved " << c.saved.value_or("(none)");
    }
}

// Each language lives in its own block, so one InLanguage is gone before the next is made and no
// text can come from the previous translation. Each block looks up a text of ours, and two also
// look up one of Qt's.
TEST(Languages, InstallingLoadsOursAndQtsAndRemovingGivesTheSourceTextsBack) {
    const char* own = "串口未打开!";
    {
        InLanguage russian(Language::Russian);
        ASSERT_TRUE(russian.installed);
        EXPECT_EQ(QCoreApplication::translate("Main", own), "Порт не открыт!");
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Отмена");
    }
    {
        InLanguage english(Language::English);
        ASSERT_TRUE(english.installed);
        EXPECT_EQ(QCoreApplication::translate("Main", own), "Port not open!");
    }
    {
        // Chinese has no translation of ours, and Qt's own buttons speak it.
        InLanguage chinese(Language::Chinese);
        ASSERT_TRUE(chinese.installed);
        // With no translation of ours installed, translate hands back the source text, so the
        // expected value is the key itself.
        EXPECT_EQ(QCoreApplication::translate("Main", own), own);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
    }
    // This runs outside all the blocks. Qt's button is back to its English source text, which
    // shows that the Chinese one was removed as well.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

TEST(Languages, TheMenuShowsTheChoiceAndSavesANewOneForTheNextStart) {
    WindowRig rig;
    rig.Load();
    // Reads label and tick of each entry in menu order, so one comparison covers the wording, the
    // order and that exactly one entry is ticked.
    const auto entries = [&rig](QMenu& menu) {
        std::vector<std::pair<std::string, bool>> out;
        for (QAction* a : LanguageMenu(menu)->actions())
            out.emplace_back(a->text().toStdString(), a->isChecked());
        return out;
    };
    using Entries = std::vector<std::pair<std::string, bool>>;
    {
        auto menu = rig.w->BuildContextMenu();
        ASSERT_NE(LanguageMenu(*menu), nullptr);
        EXPECT_EQ(LanguageMenu(*menu)->title().toStdString(), "语言");
        EXPECT_EQ(entries(*menu),
                  (Entries{{"中文", false}, {"English", false}, {"Русский", false}, {"跟随系统", true}}));
    }
    // The setting is changed behind the window's back. The tick can move only if the next menu
    // reads the settings while it is being built.
    rig.settings.values["Config/Language"] = "ru";
    {
        auto menu = rig.w->BuildContextMenu();
        EXPECT_EQ(entries(*menu),
                  (Entries{{"中文", false}, {"English", false}, {"Русский", true}, {"跟随系统", false}}));
        // Row 1 is English, in the order checked just above. Triggering the action stands in for
        // the user's click and has to save the code and show one message.
        LanguageMenu(*menu)->actions()[1]->trigger();
    }
    EXPECT_EQ(rig.settings.values["Config/Language"], "en");
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "语言将在下次启动时更改。");
    // The saved "en" is fed back through the start-up choice with a Chinese system, so the menu
    // and the start-up must agree on key and code.
    EXPECT_EQ(language::Code(language::Chosen(rig.settings, {"zh-CN"})), "en");

    // Said in the language the window speaks now; following the system
    // again leaves no language saved.
    InLanguage russian(Language::Russian);
    // The window was loaded before the Russian texts were installed. The menu is built now, so its
    // title has to be looked up at this moment.
    auto menu = rig.w->BuildContextMenu();
    EXPECT_EQ(LanguageMenu(*menu)->title().toStdString(), "Язык");
    LanguageMenu(*menu)->actions()[3]->trigger();
    // Reading with [] gives "" for a missing key too, so this holds whether the choice was erased
    // or stored blank.
    EXPECT_EQ(rig.settings.values["Config/Language"], "");
    // The message of the earlier English choice is still in the list, so the newest one is taken
    // from the end.
    EXPECT_EQ(rig.boxes.shown.back().text, "Язык сменится при следующем запуске.");
    EXPECT_EQ(language::Chosen(rig.settings, {"zh-CN"}), Language::Chinese);
}

TEST(Languages, TheMonitorsFrameAndScanLinesSpeakTheLanguage) {
    InLanguage russian(Language::Russian);
    WindowRig rig({3, 4});
    rig.Load();
    // The 0A announces ten data bytes, that is five 16-bit values.
    const ByteArray probeAnswer = Framed("00 03 0A 48 20 00 01 00 02 00 03 00 04");
    // Only COM4 at 9600 answers. COM3 and the other rates stay silent, so the search logs both its
    // timeout line and its found line.
    rig.lib.onWrite = [&](int port, const ByteArray&) {
        if (port == 4 && rig.lib.baud[4] == 9600)
            rig.lib.Deliver(4, probeAnswer);
    };
    rig.Click("Command1");
    // The search runs on virtual time. The bound of 300 steps of 100 ms, 30 seconds in all, makes
    // a search that does not end fail the checks below instead of hanging the test.
    for (int i = 0; i < 300 && rig.w->Detecting(); ++i)
        rig.vt.Advance(100);
    // The hook must go before the port is used again, so that the read below gets only the answer
    // the test gives it.
    rig.lib.onWrite = nullptr;
    rig.Open();
    rig.SetText("Slaveaddr", "1");
    rig.Click("Command8");
    rig.Answer(Framed("01 03 02 00 14"));

    const std::string monitor = rig.w->MonitorText();
    // Each text is looked for as a part of the monitor, so other search lines in between do no
    // harm. The last two leave off the frame's closing check bytes.
    for (const std::string& line : std::vector<std::string>{
             "Проверка: COM-3, скорость = 300\r\nПроверено: COM-3, скорость = 300, тайм-аут\r\n",
             "Проверка: COM-4, скорость = 9600\r\nПринято: \r\n    " + rtu::GetHEXString(probeAnswer) +
                 "\r\nПроверено: COM-4, скорость = 9600, есть связь\r\nПоиск завершён!\r\n",
             std::string("Отпр.: \r\n01 03 00 28 00 01"), std::string("Приём: \r\n01 03 02 00 14")})
        EXPECT_NE(monitor.find(line), std::string::npos) << line << "\nin\n" << monitor;
    // The answer carries 00 14, which is 20 tenths, and a whole number is shown without ".0".
    EXPECT_EQ(rig.Text("CH1"), "2");
}

// The Chinese the main window, its messages and the trend window show after
// a read on a closed port, reads and polls with a sensor error and a limit
// crossed, and the number prompt.
namespace {

std::string ChineseInMainAndTrend() {
    // This rig's port is never opened, so its click brings up the closed-port message. It stays
    // alive to the end because its window is scanned in the return statement.
    WindowRig closed;
    closed.Load();
    closed.Click("Command8");
    // EXPECT is used throughout because the ASSERT macros return without a value and cannot stand
    // in a function that returns a string.
    EXPECT_EQ(closed.boxes.shown.size(), 1u);

    TrendRig rig;
    TrendWindow& tw = rig.Start();
    FakeModule module(rig, 20);
    module.sensorError = 3;
    emit rig.w->List("Model")->activated(0);            // the sensor list of a model
    QLineEdit* high = rig.Find<QLineEdit>("txtHigh1");  // CH2 beyond its limit
    high->setText("1.0");
    // Setting the text from code does not emit editingFinished, so the signal is sent by hand for
    // the limit to be taken over.
    emit high->editingFinished();
    rig.Click("Command8");  // frames in the monitor
    rig.vt.Advance(2000);
    rig.Press("cmdStart");
    rig.vt.Advance(4000);
    rig.Press("cmdStop");
    // "x" is no station number, so the click ends in the prompt. The count of one also shows that
    // no earlier step raised a box.
    rig.SetText("Slaveaddr", "x");
    rig.Click("Command8");
    EXPECT_EQ(rig.boxes.shown.size(), 1u);  // the number prompt

    return ChineseIn(TextsOf(rig.w.get())) + ChineseIn(TextsOf(&tw)) + ChineseIn(TextsOf(closed.w.get())) +
           ChineseInBoxes(closed.boxes) + ChineseInBoxes(rig.boxes);
}

// The splash, and the commissioning window after a read and an apply.
std::string ChineseInSplashAndCommissioning() {
    VirtualTime vt;
    FakeTimer timer{vt};
    frmSplash::Hooks hooks;
    hooks.showSplashTimer = [] { return true; };
    hooks.showMainWindow = [] {};
    hooks.openDocument = [](const std::string&) {};
    frmSplash splash(timer, hooks);

    // Declared before the rig, so it is destroyed after it, and the profile written into it
    // outlasts the dialog that loads it.
    ScratchDataHome home;
    ModuleRig rig;
    CommissionDialog& d = rig.StartOn(nullptr);
    rig.Open();
    EXPECT_TRUE(rig.Run("cmdRead")) << d.Status().toStdString();
    // The file has to be set before the click below, which takes it as the user's choice.
    rig.chosen = WriteProfile(home, "p.json", {{"offset_ch1", 5}, {"backlight", 0}, {"enable_ch2", 0}});
    rig.Button("cmdLoadProfile")->click();
    EXPECT_TRUE(rig.Run("cmdApply")) << d.Status().toStdString();

    return ChineseIn(TextsOf(&splash)) + ChineseIn(TextsOf(&d)) + ChineseInBoxes(rig.boxes);
}

}  // namespace

// The sensor list shows translated names; the one chosen is still the
// catalogue's sensor, and its code goes out.
TEST(Languages, ASensorChosenByItsTranslatedNameIsWritten) {
    for (Language l : kTranslated) {
        SCOPED_TRACE(Name(l));
        InLanguage in(l);
        WindowRig rig;
        rig.Load();
        rig.Open();
        rig.w->List("Model")->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, and it is this signal that fills the sensor
        // list. Without it there would be no row 1 to select.
        emit rig.w->List("Model")->activated(2);
        rig.Select("Array_type_CH1", 1);
        EXPECT_FALSE(HasChinese(rig.w->List("Array_type_CH1")->currentText()));
        rig.Click("Command26");
        // Row 1 of this model has the code 0x11. The same frame is expected under both languages,
        // so the shown name must not change the code.
        EXPECT_EQ(rig.LastWrite(), "write 1 " + rtu::GetHEXString(Framed("00 06 00 DC 00 11")));
        // A box here would mean that the translated name could not be traced back to a sensor.
        EXPECT_TRUE(rig.boxes.shown.empty());
    }
}

// The first run has no translation installed and must find Chinese. Otherwise an empty result
// under a translation could simply mean that the scan sees nothing. Each translation is installed
// before the windows are built, so texts set while building are covered too.
TEST(Languages, TheMainWindowItsMessagesAndTheTrendWindowHaveNoChineseLeft) {
    ASSERT_NE(ChineseInMainAndTrend(), "");  // the source texts, as the scan sees them
    for (Language l : kTranslated) {
        InLanguage in(l);
        ASSERT_TRUE(in.installed) << Name(l);
        EXPECT_EQ(ChineseInMainAndTrend(), "") << Name(l);
    }
}

TEST(Languages, TheSplashAndTheCommissioningWindowHaveNoChineseLeft) {
    // The same counter-check for these two windows: untranslated, the scan has to find something.
    ASSERT_NE(ChineseInSplashAndCommissioning(), "");
    for (Language l : kTranslated) {
        InLanguage in(l);
        ASSERT_TRUE(in.installed) << Name(l);
        EXPECT_EQ(ChineseInSplashAndCommissioning(), "") << Name(l);
    }
}
