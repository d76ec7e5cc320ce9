// What assistive technology is told of the windows.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGroupBox>

#include <set>

#include "app/shell/frmsplash.h"
#include "app/trend/trendwindow.h"
#include "tests/support/window.h"

namespace {

QAccessible::Role RoleOf(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->role() : QAccessible::NoRole;
}

TEST(Accessibility, TopLevelWindowsAreWindows) {
    WindowRig rig;
    frmMain& main = rig.Load();
    EXPECT_EQ(RoleOf(&main), QAccessible::Window);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&main);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), main.windowTitle());

    VirtualTime vt;
    FakeTimer timer(vt);
    frmSplash splash(timer, {});
    EXPECT_EQ(RoleOf(&splash), QAccessible::Window);

    main.Button("cmdTrend")->click();
    ASSERT_NE(main.Trend(), nullptr);
    EXPECT_EQ(RoleOf(main.Trend()), QAccessible::Window);

    // Only the windows themselves: a frame keeps its own role.
    EXPECT_NE(RoleOf(main.Control("Frame2")), QAccessible::Window);
}

// Every text field of the main window is named after the frame it stands in
// and, where a frame holds one per channel, its channel; no two alike.
TEST(Accessibility, EveryTextFieldOfTheMainWindowHasItsOwnName) {
    WindowRig rig;
    frmMain& w = rig.Load();
    const auto fields = w.findChildren<QLineEdit*>();
    ASSERT_FALSE(fields.isEmpty());
    std::set<QString> names;
    for (QLineEdit* field : fields) {
        const QString name = field->accessibleName();
        const std::string which = field->objectName().toStdString();
        EXPECT_FALSE(name.isEmpty()) << which;
        const QGroupBox* frame = nullptr;
        for (QObject* up = field->parent(); up && !frame; up = up->parent())
            frame = qobject_cast<QGroupBox*>(up);
        ASSERT_NE(frame, nullptr) << which;
        EXPECT_TRUE(name.contains(frame->title())) << which << ": " << name.toStdString();
        names.insert(name);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(fields.size()));

    const struct {
        const char* box;
        const char* name;
    } cases[] = {
        {"just1", "偏移值设置 CH1"}, {"just8", "偏移值设置 CH8"},  {"CH3", "实时温度(℃) CH3"},
        {"Slaveaddr", "地址"},       {"fhGPRSaddr", "站地址设置"}, {"NtcTemp", "模块温度"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(w.Box(c.box)->accessibleName().toStdString(), c.name) << c.box;
}

}  // namespace
