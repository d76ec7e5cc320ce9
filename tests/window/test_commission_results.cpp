// What the commissioning window shows of a write that failed: why, in the
// row itself; the count on the bar and in the summary; the record that
// never lists a setting as both written and not taken. And its file dialogs,
// which open in the folder last used.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QListWidget>
#include <QProgressBar>
#include <QStandardPaths>

#include "app/commission/commissiontexts.h"
#include "app/parts/colours.h"
#include "app/parts/failuretext.h"
#include "module/registers.h"
#include "tests/support/commissionrig.h"

namespace {

using commission::IndexOfKey;

// A write the module refuses (exception 04) says why in its own row, is
// counted on the bar and in the summary, and is recorded as not taken only;
// a record kept earlier that lists a setting both ways shows it as not
// taken only.
TEST(CommissionWindow, AFailedWriteSaysWhyInTheTableIsCountedAndIsNeverListedAsWritten) {
    SimRig s({"--refuse", "0x27"});  // the backlight
    ASSERT_TRUE(s.Start());
    QJsonObject old{{"time", "2026-01-01T08:00:00"},
                    {"action", "apply"},
                    {"hardware_id", 4660},
                    {"port", "COM1"},
                    {"station", 1},
                    {"operator", "op"},
                    {"profile", "/old.json"},
                    {"result", "failed"},
                    {"not_taken", QJsonArray{"backlight"}},
                    {"written", QJsonObject{{"backlight", "off"}, {"offset_ch4", 0.5}}}};
    std::string why;
    ASSERT_TRUE(commission::AppendRecord(commission::RecordPath(), old, why)) << why;
    s.Load(WriteProfile(s.home, "three.json", {{"offset_ch1", 10}, {"enable_ch3", 0}, {"backlight", 0}}));

    ASSERT_TRUE(s.Run("cmdApply")) << s.dialog->Status().toStdString();
    EXPECT_EQ(s.Text("backlight", Col::kResultColumn), "✗");
    const std::string reason = s.Text("backlight", Col::kReasonColumn);
    const std::string refused = failuretext::Of(engine::Failure::Exception, 4, engine::kWriteSingle).toStdString();
    EXPECT_NE(reason.find(refused), std::string::npos) << reason;
    for (const char* taken : {"offset_ch1", "enable_ch3"}) {
        EXPECT_EQ(s.Text(taken, Col::kResultColumn), "✓") << taken;
        EXPECT_EQ(s.Text(taken, Col::kReasonColumn), "") << taken;
    }

    // Three done, one of them failed: not a clean full bar.
    const QProgressBar* progress = s.Find<QProgressBar>("progress");
    EXPECT_EQ(progress->value(), 3);
    EXPECT_EQ(progress->maximum(), 3);
    EXPECT_EQ(progress->text(), "3/3, 1 失败");
    EXPECT_EQ(progress->palette().color(QPalette::Highlight), colours::Alarm(progress->palette()));
    EXPECT_TRUE(s.dialog->Status().contains("已写入 2/3 项, 1 项失败")) << s.dialog->Status().toStdString();

    const auto records = RecordLines();
    ASSERT_EQ(records.size(), 2u);
    const QJsonObject written = records[1].value("written").toObject();
    EXPECT_EQ(written.keys(), (QStringList{"enable_ch3", "offset_ch1"}));
    EXPECT_EQ(records[1].value("not_taken").toArray(), QJsonArray{"backlight"});
    const QListWidget* history = s.Find<QListWidget>("history");
    ASSERT_EQ(history->count(), 2);
    for (int i = 0; i < 2; ++i) {
        const QString text = history->item(i)->text();
        EXPECT_TRUE(text.contains("未采用: 背光")) << text.toStdString();
        EXPECT_FALSE(text.contains("背光=")) << text.toStdString();
    }
    EXPECT_TRUE(history->item(1)->text().contains("偏移值 CH4=0.5")) << history->item(1)->text().toStdString();

    // A second run that is clean leaves the bar clean again.
    s.Load(WriteProfile(s.home, "one.json", {{"offset_ch2", 3}}));
    ASSERT_TRUE(s.Run("cmdApply"));
    EXPECT_EQ(progress->text(), "1/1");
    EXPECT_NE(progress->palette().color(QPalette::Highlight), colours::Alarm(progress->palette()));
}

// A write whose read-back is lost may have been made: the row says so, the
// run stops, the rows after it say they were not written, and the bar and
// the summary count what was done and what failed.
TEST(CommissionWindow, AWriteWhoseReadBackIsLostStopsTheRunAndEveryRowSaysWhy) {
    ScratchDataHome home;
    ModuleRig rig;
    CommissionDialog& d = rig.StartOn(nullptr);
    rig.Open();
    bool wrote = false;
    rig.lost = [&](const engine::Request& r) {
        wrote = wrote || r.function == engine::kWriteSingle;
        return wrote && r.function == engine::kReadHolding && r.address == reg::kOffset1 + 1;
    };
    rig.chosen = WriteProfile(home, "p.json", {{"offset_ch1", 5}, {"offset_ch2", 6}, {"offset_ch3", 7}});
    rig.Button("cmdLoadProfile")->click();

    ASSERT_TRUE(rig.Run("cmdApply")) << d.Status().toStdString();
    EXPECT_EQ(rig.Cell("offset_ch1", Col::kResultColumn), "✓");
    EXPECT_EQ(rig.Cell("offset_ch2", Col::kResultColumn), "✗");
    const std::string lost = rig.Cell("offset_ch2", Col::kReasonColumn);
    EXPECT_NE(lost.find("读回失败"), std::string::npos) << lost;
    EXPECT_NE(lost.find(failuretext::Of(engine::Failure::NoAnswer).toStdString()), std::string::npos) << lost;
    EXPECT_EQ(rig.Cell("offset_ch3", Col::kResultColumn), "—");
    EXPECT_NE(rig.Cell("offset_ch3", Col::kReasonColumn).find("未写入"), std::string::npos);

    const auto* progress = d.findChild<QProgressBar*>("progress");
    EXPECT_EQ(progress->text(), "2/3, 1 失败");
    EXPECT_EQ(progress->palette().color(QPalette::Highlight), colours::Alarm(progress->palette()));
    EXPECT_TRUE(d.Status().startsWith("已写入 1/3 项, 1 项失败, 其余未写入")) << d.Status().toStdString();
    const auto records = RecordLines();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].value("written").toObject().keys(), QStringList{"offset_ch1"});
    EXPECT_EQ(records[0].value("not_taken").toArray(), QJsonArray{"offset_ch2"});
}

// Every file dialog opens where the last file was chosen, in any of them,
// also in a window opened later on the same settings; the first time, and
// when that folder is gone, in the user's documents or home folder, never
// the working folder.
TEST(CommissionWindow, FileDialogsOpenInTheFolderLastUsedAndKeepIt) {
    const QString workingFolder = QDir::currentPath();
    QTemporaryDir elsewhere, profiles, saved;
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const std::string firstTime = (QFileInfo(documents).isDir() ? documents : QDir::homePath()).toStdString();
    const std::string profile = profiles.filePath("p.json").toStdString();
    {
        commission::Profile p;
        p.values[static_cast<size_t>(IndexOfKey("backlight"))] = 0;
        std::string why;
        ASSERT_TRUE(commission::SaveProfile(profile, p, why)) << why;
    }
    MemorySettings store;
    {
        ModuleRig rig;
        CommissionDialog& d = rig.StartOn(&store);
        rig.Open();
        rig.chosen = "";  // cancelled: nothing to remember
        rig.Button("cmdLoadProfile")->click();
        rig.chosen = profile;
        rig.Button("cmdLoadProfile")->click();
        ASSERT_TRUE(rig.Run("cmdRead")) << d.Status().toStdString();
        rig.chosen = saved.filePath("module.json").toStdString();
        rig.Button("cmdSaveProfile")->click();
        rig.chosen = profile;
        rig.Button("cmdLoadProfile")->click();
        const std::vector<std::pair<std::string, bool>> expected = {{firstTime, false},
                                                                    {firstTime, false},
                                                                    {profiles.path().toStdString(), true},
                                                                    {saved.path().toStdString(), false}};
        EXPECT_EQ(rig.asked, expected);
        EXPECT_NE(firstTime, elsewhere.path().toStdString());
    }
    EXPECT_EQ(store.values["Commission/LastFolder"], profiles.path().toStdString());

    // Opened again later: where it was left; with that folder gone, as the first time.
    for (const bool gone : {false, true}) {
        if (gone)
            store.values["Commission/LastFolder"] = profiles.filePath("gone").toStdString();
        ModuleRig rig;
        rig.StartOn(&store);
        rig.Button("cmdLoadProfile")->click();
        ASSERT_EQ(rig.asked.size(), 1u);
        EXPECT_EQ(rig.asked[0].first, gone ? firstTime : profiles.path().toStdString()) << gone;
    }
    QDir::setCurrent(workingFolder);
}

}  // namespace
