// The commissioning window: reading a module, saving and loading profiles,
// the differences marked, applying with read-back and its record, following
// a module to new line settings, a write the module refuses, calibration,
// the buttons that follow the port and a running job, and the main window's
// button that opens it.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/commission/commissiondialog.h"
#include "app/main/mainlayout.h"
#include "commission/profile.h"
#include "commission/record.h"
#include "commission/settings.h"
#include "engine/request.h"
#include "module/registers.h"
#include "tests/support/commissionrig.h"

namespace {

using commission::IndexOfKey;

// ---- against the simulator ----

TEST(CommissionWindow, ReadsSavesLoadsMarksAppliesAndRecordsOnce) {
    SimRig s({});
    ASSERT_TRUE(s.Start());
    s.rig.List("Model")->setCurrentIndex(0);  // TRM4820R, as the simulator is

    ASSERT_TRUE(s.Run("cmdRead"));
    const struct {
        const char* key;
        const char* shown;
    } read[] = {
        {"offset_ch1", "0.0"}, {"enable_ch3", "使能"}, {"backlight", "开启"}, {"baud_rate", "9600"}, {"station", "1"}};
    for (const auto& r : read) {
        EXPECT_EQ(s.Text(r.key, Col::kModuleColumn), r.shown) << r.key;
        EXPECT_EQ(s.Text(r.key, Col::kProfileColumn), "") << r.key;
    }
    EXPECT_NE(s.Label("lblModule").find("4660"), std::string::npos) << s.Label("lblModule");
    // The sensor type is named under the main window's model, not shown as a bare code.
    EXPECT_EQ(s.Text("sensor_type", Col::kModuleColumn).rfind("代码 ", 0), std::string::npos)
        << s.Text("sensor_type", Col::kModuleColumn);

    // What was read, saved: every setting, under the main window's model.
    s.chosen = s.home.FilePath("module.json").toStdString();
    s.Find<QPushButton>("cmdSaveProfile")->click();
    std::string why;
    const auto saved = commission::LoadProfile(s.chosen, why);
    ASSERT_TRUE(saved) << why;
    EXPECT_EQ(saved->model, "TRM4820R");
    for (int i = 0; i < commission::kSettingCount; ++i)
        EXPECT_TRUE(saved->values[static_cast<size_t>(i)].has_value()) << i;
    EXPECT_EQ(saved->values[static_cast<size_t>(IndexOfKey("baud_rate"))], uint16_t{5});

    // A profile of three other values: those rows are marked, the others
    // left alone with nothing in the profile's column.
    const std::string path =
        WriteProfile(s.home, "three.json", {{"enable_ch3", 0}, {"offset_ch2", 15}, {"backlight", 0}});
    s.Load(path);
    const std::vector<std::string> changed = {"enable_ch3", "offset_ch2", "backlight"};
    for (const auto& key : changed) {
        EXPECT_EQ(s.Text(key, Col::kResultColumn), "≠") << key;
        EXPECT_NE(s.Cell(key, Col::kModuleColumn)->background(), QBrush()) << key;
    }
    EXPECT_EQ(s.Text("offset_ch2", Col::kProfileColumn), "1.5");
    EXPECT_EQ(s.Text("backlight", Col::kProfileColumn), "关闭");
    EXPECT_EQ(s.Text("offset_ch1", Col::kProfileColumn), "");
    EXPECT_EQ(s.Text("offset_ch1", Col::kResultColumn), "");
    EXPECT_EQ(s.Cell("offset_ch1", Col::kModuleColumn)->background(), QBrush());

    ASSERT_TRUE(s.Run("cmdApply")) << s.dialog->Status().toStdString();
    for (const auto& key : changed) {
        EXPECT_EQ(s.Text(key, Col::kResultColumn), "✓")
            << key << ": " << s.Cell(key, Col::kResultColumn)->toolTip().toStdString();
        EXPECT_EQ(s.Text(key, Col::kModuleColumn), s.Text(key, Col::kProfileColumn)) << key;
    }
    EXPECT_EQ(s.Text("station", Col::kResultColumn), "");
    const QProgressBar* progress = s.Find<QProgressBar>("progress");
    EXPECT_EQ(progress->value(), 3);
    EXPECT_EQ(progress->maximum(), 3);
    EXPECT_EQ(progress->text(), "3/3");

    // The writes went on the line and into the monitor, in the order of
    // writing: channel settings before the backlight.
    const std::string monitor = s.rig.w->MonitorText();
    const size_t enable = monitor.find(WriteFrame(reg::kChannelEnable1 + 2, 0));
    const size_t offset = monitor.find(WriteFrame(reg::kOffset1 + 1, 15));
    const size_t backlight = monitor.find(WriteFrame(reg::kBacklight, 0));
    ASSERT_NE(enable, std::string::npos) << monitor;
    ASSERT_NE(offset, std::string::npos) << monitor;
    ASSERT_NE(backlight, std::string::npos) << monitor;
    EXPECT_LT(enable, offset);
    EXPECT_LT(offset, backlight);

    // The module read afresh holds the profile: nothing differs any more.
    ASSERT_TRUE(s.Run("cmdRead"));
    for (const auto& key : changed) {
        EXPECT_EQ(s.Text(key, Col::kModuleColumn), s.Text(key, Col::kProfileColumn)) << key;
        EXPECT_EQ(s.Text(key, Col::kResultColumn), "") << key;
    }

    const auto records = RecordLines();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value("action").toString(), "apply");
    EXPECT_EQ(records[0].value("hardware_id").toInt(), 4660);
    EXPECT_EQ(records[0].value("port").toString(), s.sim.Com());
    EXPECT_EQ(records[0].value("result").toString(), "ok");
    EXPECT_EQ(records[0].value("profile").toString().toStdString(), path);
    EXPECT_EQ(records[0].value("written").toObject().value("offset_ch2").toDouble(), 1.5);
    const QListWidget* history = s.Find<QListWidget>("history");
    ASSERT_EQ(history->count(), 1);
    EXPECT_TRUE(history->item(0)->text().contains("应用配置")) << history->item(0)->text().toStdString();
    // What was written, as the table names and shows it.
    for (const char* written : {"偏移值 CH2=1.5", "背光=关闭"})
        EXPECT_TRUE(history->item(0)->text().contains(written)) << history->item(0)->text().toStdString();
}

TEST(CommissionWindow, FollowsTheModuleToItsNewLineAndTheMainWindowGoesWithIt) {
    SimRig s({});
    ASSERT_TRUE(s.Start());
    s.Load(WriteProfile(s.home, "line.json", {{"baud_rate", 6}, {"station", 5}}));  // 19200
    ASSERT_TRUE(s.Find<QCheckBox>("chkFollow")->isChecked());
    s.rig.boxes.answers = {true};  // to the question before the line changes

    ASSERT_TRUE(s.Run("cmdApply"));
    EXPECT_EQ(s.Text("baud_rate", Col::kResultColumn), "✓");
    EXPECT_EQ(s.Text("station", Col::kResultColumn), "✓");
    EXPECT_TRUE(s.dialog->Status().contains("19200")) << s.dialog->Status().toStdString();

    ASSERT_TRUE(s.rig.w->Comm().PortOpen());
    EXPECT_EQ(s.rig.List("Combt")->currentText(), "19200");
    EXPECT_EQ(s.rig.Text("Slaveaddr"), "5");
    // The main window's own buttons reach the module there.
    ASSERT_TRUE(s.rig.Exchange("Command36"));
    EXPECT_EQ(s.rig.Text("random_ID"), "4660");

    const auto records = RecordLines();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value("result").toString(), "ok");
    EXPECT_EQ(records[0].value("station").toInt(), 1);
    EXPECT_TRUE(records[0].value("line_after").toString().contains("19200"))
        << records[0].value("line_after").toString().toStdString();
}

// Unticked, the line settings are written and the port stays where it was.
TEST(CommissionWindow, ARefusedWriteIsCrossedAndTheRestGoOn) {
    SimRig s({});
    ASSERT_TRUE(s.Start());
    ASSERT_TRUE(s.sim.Command("refuse " + std::to_string(reg::kBacklight)));
    s.Load(WriteProfile(s.home, "refused.json", {{"offset_ch1", 10}, {"backlight", 0}, {"station", 7}}));
    s.Find<QCheckBox>("chkFollow")->setChecked(false);
    s.rig.boxes.answers = {true};

    ASSERT_TRUE(s.Run("cmdApply"));
    EXPECT_EQ(s.Text("offset_ch1", Col::kResultColumn), "✓");
    EXPECT_EQ(s.Text("backlight", Col::kResultColumn), "✗");
    EXPECT_TRUE(s.Cell("backlight", Col::kResultColumn)->toolTip().contains("模块拒绝写入"))
        << s.Cell("backlight", Col::kResultColumn)->toolTip().toStdString();
    EXPECT_EQ(s.Text("backlight", Col::kModuleColumn), "开启");
    EXPECT_EQ(s.Text("station", Col::kResultColumn), "✓");
    EXPECT_TRUE(s.dialog->Status().contains("重启后才生效")) << s.dialog->Status().toStdString();
    EXPECT_EQ(s.rig.List("Combt")->currentText(), "9600");
    EXPECT_EQ(s.rig.Text("Slaveaddr"), "1");

    const auto records = RecordLines();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value("result").toString(), "failed");
    EXPECT_EQ(records[0].value("not_taken").toArray().size(), 1);
    EXPECT_EQ(records[0].value("not_taken").toArray().at(0).toString(), "backlight");

    // A rate neither window could open again is refused before any write.
    const std::string monitor = s.rig.w->MonitorText();
    s.Load(WriteProfile(s.home, "fast.json", {{"offset_ch2", 5}, {"baud_rate", 8}}));  // 43000
    s.rig.boxes.shown.clear();
    ASSERT_TRUE(s.Run("cmdApply"));
    ASSERT_EQ(s.rig.boxes.shown.size(), 1u);
    EXPECT_NE(s.rig.boxes.shown[0].text.find("43000"), std::string::npos) << s.rig.boxes.shown[0].text;
    EXPECT_EQ(s.rig.w->MonitorText().substr(monitor.size()).find("发送: \r\n01 06"), std::string::npos);
    EXPECT_EQ(s.Text("offset_ch2", Col::kModuleColumn), "0.0");
    EXPECT_EQ(RecordLines().size(), 1u);
}

// The dialog is closed, or destroyed, while its apply awaits an answer: no
// further write goes out, a late answer reaches nothing, the record says
// how far it got, and the main window goes on.
TEST(CommissionWindow, AnApplyCutShortByTheDialogIsRecordedAndLeavesAWorkingWindow) {
    for (const bool destroyed : {false, true}) {
        SimRig s({});
        ASSERT_TRUE(s.Start());
        s.Load(WriteProfile(s.home, "many.json", {{"offset_ch1", 1}, {"offset_ch2", 2}, {"offset_ch3", 3}}));
        s.Find<QPushButton>("cmdApply")->click();
        const QProgressBar* progress = s.Find<QProgressBar>("progress");
        ASSERT_TRUE(WaitUntil([&] { return progress->value() >= 1; }, kJobMs)) << destroyed;
        if (destroyed) {
            s.dialog.reset();
        } else {
            s.dialog->close();
            ASSERT_TRUE(WaitUntil([&] { return !s.dialog->Busy(); }, kJobMs));
        }

        // The late answer of the dialog's request shows in the monitor but
        // reaches no control.
        s.rig.w->Button("Command36")->click();
        EXPECT_TRUE(WaitUntil([&] { return s.rig.Text("random_ID") == "4660"; }, 5000)) << destroyed;
        const auto records = RecordLines();
        ASSERT_EQ(records.size(), 1u) << destroyed;
        EXPECT_EQ(records[0].value("result").toString(), "interrupted") << destroyed;
        EXPECT_TRUE(records[0].value("written").toObject().contains("offset_ch1")) << destroyed;
        EXPECT_FALSE(records[0].value("written").toObject().contains("offset_ch3")) << destroyed;
        EXPECT_EQ(s.rig.w->MonitorText().find(WriteFrame(reg::kOffset1 + 2, 3)), std::string::npos) << destroyed;
    }
}

// CH2 reads 30.5 (30.0 and its offset 0.5); against 31.5 its offset becomes
// 0.5 + (31.5 - 30.5). CH4's sensor has failed: no offset for it.
TEST(CommissionWindow, CalibratesAChannelToItsReferenceAndRefusesAFailedSensor) {
    SimRig s({"--temp", "2=30.0", "--offset", "2=0.5", "--sensor-error", "4", "--temp", "3=30.0"});
    ASSERT_TRUE(s.Start());
    s.Find<QLineEdit>("txtRef2")->setText("31.5");
    s.Find<QLineEdit>("txtRef3")->setText("10");  // an offset of -20.0: more than the module holds
    s.Find<QLineEdit>("txtRef4")->setText("25");
    s.Find<QSpinBox>("samples")->setValue(2);

    ASSERT_TRUE(s.Run("cmdCalibrate")) << s.dialog->Status().toStdString();
    EXPECT_EQ(s.Label("lblBefore2"), "30.50");
    EXPECT_EQ(s.Label("lblOffset2"), "1.5");
    EXPECT_EQ(s.Label("lblAfter2"), "31.50");
    EXPECT_EQ(s.Label("lblResult2"), "✓");
    EXPECT_NE(s.Label("lblResult4").find("传感器错误"), std::string::npos) << s.Label("lblResult4");
    EXPECT_EQ(s.Label("lblOffset4"), "—");
    EXPECT_EQ(s.Label("lblBefore4"), "—");  // a sensor error gives no mean
    // Measured, though no offset follows from it: the mean says why.
    EXPECT_EQ(s.Label("lblBefore3"), "30.00");
    EXPECT_EQ(s.Label("lblOffset3"), "—");
    EXPECT_NE(s.Label("lblResult3").find("超出"), std::string::npos) << s.Label("lblResult3");
    EXPECT_EQ(s.Label("lblResult1"), "");  // no reference: not calibrated
    EXPECT_EQ(s.Text("offset_ch2", Col::kModuleColumn), "1.5");

    // The module holds it: the main window's own offset read says so.
    ASSERT_TRUE(s.rig.Exchange("Command14"));
    EXPECT_EQ(s.rig.Text("just2"), "1.5");

    const auto records = RecordLines();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value("action").toString(), "calibrate");
    EXPECT_EQ(records[0].value("hardware_id").toInt(), 4660);
    ASSERT_EQ(s.Find<QListWidget>("history")->count(), 1);
}

// ---- on the fake line ----

TEST(CommissionWindow, LineButtonsFollowThePortAndARunningJob) {
    FakeRig rig;
    CommissionDialog& d = rig.Start();
    for (const char* name : {"cmdRead", "cmdApply", "cmdCalibrate"})
        EXPECT_FALSE(rig.Button(name)->isEnabled()) << name;
    EXPECT_TRUE(rig.Button("cmdLoadProfile")->isEnabled());
    EXPECT_FALSE(rig.Button("cmdSaveProfile")->isEnabled());  // nothing read yet

    rig.Open();
    EXPECT_TRUE(rig.Button("cmdRead")->isEnabled());
    EXPECT_TRUE(rig.Button("cmdCalibrate")->isEnabled());
    EXPECT_FALSE(rig.Button("cmdApply")->isEnabled());  // no profile yet

    rig.Button("cmdRead")->click();
    ASSERT_TRUE(d.Busy());
    EXPECT_EQ(rig.lib.Writes().size(), 1u);
    for (const char* name : {"cmdRead", "cmdCalibrate", "cmdLoadProfile"})
        EXPECT_FALSE(rig.Button(name)->isEnabled()) << name;

    // Closing the port ends the read on its way; nothing more goes out.
    rig.Click("cmdClosePort");
    EXPECT_FALSE(d.Busy());
    EXPECT_TRUE(d.Status().contains("读取失败")) << d.Status().toStdString();
    EXPECT_FALSE(rig.Button("cmdRead")->isEnabled());
    EXPECT_TRUE(rig.Button("cmdLoadProfile")->isEnabled());
    rig.vt.Advance(5000);
    EXPECT_EQ(rig.lib.Writes().size(), 1u);
    EXPECT_TRUE(rig.boxes.shown.empty());
}

// A reference is a number with "." in every locale; anything else is told
// and nothing goes on the line. A profile that does not load is told with
// its reason, and the table keeps what it showed.
TEST(CommissionWindow, BadReferencesAndProfilesAreToldAndSendNothing) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        FakeRig rig;
        CommissionDialog& d = rig.Start();
        rig.Open();
        const struct {
            const char* reference;
            const char* told;  // nullptr: taken
        } cases[] = {{"23,5", "23,5"}, {"abc", "abc"}, {"1e9", "1e9"}, {"", "参考温度"}};
        for (const auto& c : cases) {
            rig.boxes.shown.clear();
            d.findChild<QLineEdit*>("txtRef1")->setText(c.reference);
            rig.Button("cmdCalibrate")->click();
            ASSERT_EQ(rig.boxes.shown.size(), 1u) << c.reference;
            EXPECT_NE(rig.boxes.shown[0].text.find(c.told), std::string::npos) << rig.boxes.shown[0].text;
            EXPECT_FALSE(d.Busy()) << c.reference;
        }
        EXPECT_TRUE(rig.lib.Writes().empty());

        rig.boxes.shown.clear();
        d.findChild<QLineEdit*>("txtRef1")->setText(" 23.5 ");
        rig.Button("cmdCalibrate")->click();
        EXPECT_TRUE(rig.boxes.shown.empty());
        EXPECT_TRUE(d.Busy());
        EXPECT_EQ(rig.lib.Writes().size(), 1u);
        rig.Click("cmdClosePort");

        QTemporaryDir dir;
        const QString good = dir.filePath("good.json");
        commission::Profile profile;
        profile.values[static_cast<size_t>(IndexOfKey("offset_ch1"))] = 5;
        std::string why;
        ASSERT_TRUE(commission::SaveProfile(good.toStdString(), profile, why)) << why;
        rig.chosen = good.toStdString();
        rig.Button("cmdLoadProfile")->click();
        auto* table = d.findChild<QTableWidget*>("settings");
        const int row = IndexOfKey("offset_ch1");
        EXPECT_EQ(table->item(row, Col::kProfileColumn)->text(), "0.5");

        const QString bad = dir.filePath("bad.json");
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            R"({"format": "trm4820-profile", "version": 1, "offsets": [5000, null, null, null, null, null, null, null]})");
        file.close();
        rig.boxes.shown.clear();
        rig.chosen = bad.toStdString();
        rig.Button("cmdLoadProfile")->click();
        ASSERT_EQ(rig.boxes.shown.size(), 1u);
        EXPECT_NE(rig.boxes.shown[0].text.find("bad.json"), std::string::npos) << rig.boxes.shown[0].text;
        EXPECT_EQ(rig.boxes.shown[0].text.rfind("无法打开配置", 0), 0u) << rig.boxes.shown[0].text;
        // Which value, in the window's words.
        EXPECT_NE(rig.boxes.shown[0].text.find("offsets CH1 的值模块无法保存"), std::string::npos)
            << rig.boxes.shown[0].text;
        EXPECT_EQ(table->item(row, Col::kProfileColumn)->text(), "0.5");
    }
    QLocale::setDefault(saved);
}

// Another program's file where the record goes stops an apply and a
// calibration before anything goes on the line, and is left as it was: the
// record of a changed module would be lost after the fact.
TEST(CommissionWindow, ARecordOfAnotherProgramStopsAJobBeforeItBegins) {
    ScratchDataHome home;
    const std::string foreign = "id,name\n1,alpha\n2,beta";
    QDir().mkpath(QFileInfo(QString::fromStdString(commission::RecordPath())).absolutePath());
    {
        QFile file(QString::fromStdString(commission::RecordPath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(foreign.c_str());
    }
    FakeRig rig;
    CommissionDialog& d = rig.Start();
    rig.Open();
    const QString profile = home.FilePath("one.json");
    commission::Profile values;
    values.values[static_cast<size_t>(IndexOfKey("backlight"))] = 0;
    std::string why;
    ASSERT_TRUE(commission::SaveProfile(profile.toStdString(), values, why)) << why;
    rig.chosen = profile.toStdString();
    rig.Button("cmdLoadProfile")->click();
    d.findChild<QLineEdit*>("txtRef1")->setText("23.5");
    for (const char* button : {"cmdApply", "cmdCalibrate"}) {
        rig.boxes.shown.clear();
        rig.Button(button)->click();
        ASSERT_EQ(rig.boxes.shown.size(), 1u) << button;
        EXPECT_NE(rig.boxes.shown[0].text.find("不是本软件的记录, 未更改模块"), std::string::npos)
            << rig.boxes.shown[0].text;
        EXPECT_FALSE(d.Busy()) << button;
    }
    EXPECT_TRUE(rig.lib.Writes().empty());
    QFile file(QString::fromStdString(commission::RecordPath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), foreign);
}

// A profile that would move the module to another line or station is
// named and asked about before anything is written; No writes nothing and
// keeps no record. What differs is counted at the top, above the table.
TEST(CommissionWindow, AskedBeforeTheLineChangesNoWritesNothingAndTheDifferencesAreCounted) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, uint16_t>> profile;
        bool follow;
        const char* asked;  // nullptr: no question
        bool written;
    } cases[] = {
        {"channel settings only", {{"offset_ch1", 5}, {"backlight", 0}}, true, nullptr, true},
        {"line, followed",
         {{"offset_ch1", 5}, {"baud_rate", 6}, {"station", 3}},
         true,
         "将改变模块的通信参数: 19200 8N1, 站 3。继续?",
         false},
        {"line, not followed", {{"offset_ch1", 5}, {"station", 3}}, false, "9600 8N1, 站 3 (模块重启后生效)", false},
    };
    for (const auto& c : cases) {
        ScratchDataHome home;
        ModuleRig rig;
        CommissionDialog& d = rig.StartOn(nullptr);
        d.show();
        rig.Select("Combt", 5);  // 9600, as the module is
        rig.Open();
        rig.dialog->findChild<QCheckBox*>("chkFollow")->setChecked(c.follow);
        rig.chosen = WriteProfile(home, "profile.json", c.profile);
        rig.Button("cmdLoadProfile")->click();
        ASSERT_TRUE(rig.Run("cmdApply")) << c.what;

        if (c.asked) {
            ASSERT_EQ(rig.boxes.asked.size(), 1u) << c.what;
            EXPECT_NE(rig.boxes.asked[0].text.find(c.asked), std::string::npos) << rig.boxes.asked[0].text;
        } else {
            EXPECT_TRUE(rig.boxes.asked.empty()) << c.what;
        }
        bool wrote = false;
        for (const auto& w : rig.lib.Writes())
            wrote = wrote || w.find(" 01 06 ") != std::string::npos || w.find(" 01 10 ") != std::string::npos;
        EXPECT_EQ(wrote, c.written) << c.what;
        EXPECT_EQ(RecordLines().size(), c.written ? 1u : 0u) << c.what;
        if (!c.written) {
            EXPECT_TRUE(d.Status().contains("未写入任何设置")) << d.Status().toStdString();
            EXPECT_EQ(rig.Cell("offset_ch1", Col::kResultColumn), "≠") << c.what;
        }

        // Counted where the window opens, without scrolling to the table.
        auto* count = d.findChild<QLabel*>("lblDifferences");
        ASSERT_NE(count, nullptr);
        const QString expected =
            c.written ? "与配置相同" : QString("%1 项不同").arg(static_cast<int>(c.profile.size()));
        EXPECT_EQ(count->text(), expected) << c.what;
        const QWidget* table = d.findChild<QTableWidget*>("settings");
        EXPECT_LT(count->mapTo(&d, QPoint(0, 0)).y(), table->mapTo(&d, QPoint(0, 0)).y()) << c.what;
        if (!c.written) {
            EXPECT_TRUE(count->toolTip().contains("站地址: 1 → 3")) << count->toolTip().toStdString();
        }
        EXPECT_TRUE(d.findChild<QLabel*>("lblModule")->text().contains("9600 8N1, 站 1"))
            << d.findChild<QLabel*>("lblModule")->text().toStdString();
    }
}

// ---- the main window's button ----

TEST(CommissionWindow, TheMainWindowsButtonOpensOneWindowOfItsOwn) {
    WindowRig rig;
    rig.Load();
    QPushButton* button = rig.w->Button("cmdCommission");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "批量配置");
    EXPECT_FALSE(button->toolTip().isEmpty());
    const int px = mainlayout::kTwipsPerPixel;
    EXPECT_EQ(button->geometry(), QRect(8400 / px, 7920 / px, 1335 / px, 495 / px));
    // Right of "趋势", on its row.
    EXPECT_EQ(button->y(), rig.w->Button("cmdTrend")->y());
    EXPECT_GT(button->x(), rig.w->Button("cmdTrend")->geometry().right());

    EXPECT_EQ(rig.w->Commission(), nullptr);
    button->click();
    CommissionDialog* opened = rig.w->Commission();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isWindow());
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->parentWidget(), rig.w.get());
    EXPECT_TRUE(opened->windowTitle().startsWith("批量配置")) << opened->windowTitle().toStdString();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(opened);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Window);
    auto* table = opened->findChild<QTableWidget*>("settings");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), commission::kSettingCount);

    opened->close();
    button->click();
    EXPECT_EQ(rig.w->Commission(), opened);
    EXPECT_TRUE(opened->isVisible());
    rig.w->close();
    EXPECT_EQ(rig.w->Commission(), nullptr);
}

}  // namespace
