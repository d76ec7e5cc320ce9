// Ports that tell the truth: why one does not open, and a port list that
// follows adapters plugged in and pulled out, and ports other programs take
// and free, while the window runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/main/portmessages.h"
#include "serial/portinfo.h"
#include "tests/support/cliprocess.h"
#include "tests/support/countingpcomm.h"
#include "tests/support/realwindow.h"
#include "tests/support/simprocess.h"
#include "tests/support/window.h"

namespace {

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Another program holding a device open and locked, as a terminal program
// does, until the holder goes out of scope.
class OtherProgramHolds {
public:
    explicit OtherProgramHolds(const std::string& device) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
            const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
            (void)!write(ready[1], locked ? "y" : "n", 1);
            pause();
            _exit(0);
        }
        char answer = 'n';
        (void)!read(ready[0], &answer, 1);
        close(ready[0]);
        close(ready[1]);
        locked_ = answer == 'y';
    }
    ~OtherProgramHolds() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool Locked() const { return locked_; }
    int Pid() const { return pid_; }

private:
    int pid_ = -1;
    bool locked_ = false;
};

// Runs f as a user who may not open the device: as root, with the effective
// user nobody; otherwise with the device's mode cleared.
template <typename F>
void WithoutPermission(const std::string& device, F f) {
    if (geteuid() == 0) {
        ASSERT_EQ(seteuid(65534), 0);
        f();
        ASSERT_EQ(seteuid(0), 0);
    } else {
        struct stat st;
        ASSERT_EQ(stat(device.c_str(), &st), 0);
        ASSERT_EQ(chmod(device.c_str(), 0), 0);
        f();
        chmod(device.c_str(), st.st_mode & 07777);
    }
}

struct Seen {
    int result = 0;
    portinfo::Port port;
    std::string line;
};

Seen Try(const std::string& device) {
    PosixPComm library([device](int) { return device; });
    Seen seen;
    seen.result = library.sio_open(20);
    library.sio_close(20);
    seen.port = portinfo::Describe(20, device);
    seen.line = portmessages::Refused(seen.port, seen.result);
    return seen;
}

TEST(PortReasons, EachWayAPortFailsToOpenIsToldApart) {
    PtyMaster held, locked;
    ASSERT_TRUE(held.ok() && locked.ok());
    QTemporaryDir dir;
    const std::string file = dir.filePath("plain.txt").toStdString();
    QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);
    OtherProgramHolds other(held.SlavePath());
    ASSERT_TRUE(other.Locked());

    const Seen busy = Try(held.SlavePath());
    EXPECT_EQ(busy.result, pcomm::kBusy);
    EXPECT_EQ(busy.port.state, portinfo::State::InUse);
    ASSERT_EQ(busy.port.holders.size(), 1u);
    EXPECT_EQ(busy.port.holders[0].pid, other.Pid());
    EXPECT_NE(busy.line.find("已被其他程序独占: PID " + std::to_string(other.Pid())), std::string::npos) << busy.line;

    Seen denied;
    WithoutPermission(locked.SlavePath(), [&] { denied = Try(locked.SlavePath()); });
    EXPECT_EQ(denied.result, pcomm::kNoPermission);
    EXPECT_EQ(denied.port.state, portinfo::State::NoPermission);
    EXPECT_FALSE(denied.port.group.empty());
    // A terminal's group may at most write to it: no group is offered to
    // join, but a way to one that may use it.
    EXPECT_NE(denied.line.find("没有权限"), std::string::npos) << denied.line;
    EXPECT_EQ(denied.line.find("usermod -aG"), std::string::npos) << denied.line;
    EXPECT_NE(denied.line.find("udev"), std::string::npos) << denied.line;

    const Seen missing = Try("/dev/ttyUSB-not-there");
    EXPECT_EQ(missing.result, pcomm::kBadPort);
    EXPECT_EQ(missing.port.state, portinfo::State::Missing);
    EXPECT_NE(missing.line.find("设备不存在或已拔出"), std::string::npos) << missing.line;

    const Seen plain = Try(file);
    EXPECT_EQ(plain.result, pcomm::kNotTerminal);
    EXPECT_EQ(plain.port.state, portinfo::State::NotTerminal);
    EXPECT_NE(plain.line.find("不是串口设备"), std::string::npos) << plain.line;
    EXPECT_EQ(QFile(QString::fromStdString(file)).size(), 0);
}

// asNobody: as a user who may not open the device (root becomes nobody in
// the child; anyone else clears the device's mode meanwhile).
CliRun ReadTemps(const std::string& port, bool asNobody = false) {
    CliEnv how;
    if (asNobody && geteuid() == 0) {
        how.childSetup = [] {
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(99);
        };
    }
    struct stat st {};
    const bool chmodded = asNobody && geteuid() != 0 && stat(port.c_str(), &st) == 0 && chmod(port.c_str(), 0) == 0;
    const CliRun run = Cli({"read", "temps", "--port", QString::fromStdString(port), "--timeout", "300"}, how);
    if (chmodded)
        chmod(port.c_str(), st.st_mode & 07777);
    return run;
}

TEST(PortReasons, TheCommandLineSaysWhyAndExits3) {
    PtyMaster held, locked;
    ASSERT_TRUE(held.ok() && locked.ok());
    OtherProgramHolds other(held.SlavePath());
    ASSERT_TRUE(other.Locked());
    QTemporaryDir dir;
    const std::string file = dir.filePath("plain.txt").toStdString();
    QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);

    const struct {
        std::string port;
        bool asNobody;
        std::string says;
    } cases[] = {
        {held.SlavePath(), false, "held by another program (PID " + std::to_string(other.Pid())},
        {locked.SlavePath(), true, "permission denied; "},
        {"/dev/ttyUSB-not-there", false, "no serial device is there (missing or unplugged)"},
        {file, false, "it is not a serial terminal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const CliRun run = ReadTemps(c.port, c.asNobody);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // A terminal's group (tty) may at most write to it, and root's group is
    // no remedy: neither is offered to join, but a way to a group that may.
    const std::string denied = ReadTemps(locked.SlavePath(), true).err;
    EXPECT_NE(denied.find("udev rule"), std::string::npos) << denied;
    EXPECT_EQ(denied.find("usermod -aG"), std::string::npos) << denied;
}

// "ports --json": each port the tool can name, with what is behind it.
TEST(PortList, TheCommandLineListsEveryPortItCanName) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    PtyMaster held, idle;
    ASSERT_TRUE(held.ok() && idle.ok());
    OtherProgramHolds other(held.SlavePath());
    ASSERT_TRUE(other.Locked());
    QTemporaryDir config;
    WriteSettings(config, "[Ports]\nCOM40=" + held.SlavePath() + "\nCOM41=/dev/ttyUSB-not-there\n" +
                              "COM42=tcp://192.0.2.1:4001\nCOM43=" + idle.SlavePath() + "\nCOM44=/dev/null\n");
    const CliRun run = Cli({"ports", "--json"}, CliEnv::Config(config.path()));
    EXPECT_EQ(run.exitCode, 0);
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
    ASSERT_TRUE(doc.isArray());
    std::map<std::string, QJsonObject> byPort;
    for (const auto& v : doc.array())
        byPort[v.toObject()["port"].toString().toStdString()] = v.toObject();

    const QJsonObject simPort = byPort["COM" + std::to_string(sim.Port())];
    EXPECT_EQ(simPort["device"].toString().toStdString(), portmap::RuntimeLinkPath(sim.Port()));
    EXPECT_EQ(byPort["COM43"]["state"].toString(), "free");
    EXPECT_EQ(byPort["COM43"]["device"].toString().toStdString(), idle.SlavePath());
    const QJsonObject inUse = byPort["COM40"];
    EXPECT_EQ(inUse["state"].toString(), "in use");
    ASSERT_EQ(inUse["holders"].toArray().size(), 1);
    EXPECT_EQ(inUse["holders"].toArray()[0].toObject()["pid"].toInt(), other.Pid());
    EXPECT_EQ(byPort["COM41"]["state"].toString(), "missing");
    EXPECT_EQ(byPort["COM42"]["state"].toString(), "network");
    EXPECT_TRUE(byPort["COM42"]["usb"].isNull());
    // Open in nearly every program, and no serial terminal at all.
    EXPECT_EQ(byPort["COM44"]["state"].toString(), "not a serial terminal");
    EXPECT_TRUE(byPort["COM44"]["holders"].toArray().isEmpty());
}

// At load the window lists the ports that open and says in the monitor why
// each other one that is there did not; with none listed, the warning
// stays. (A held port is listed: see HeldPorts.)
TEST(PortReasons, NoPortOpensAtLoad) {
    PtyMaster b;
    ASSERT_TRUE(b.ok());
    WindowRig rig(std::vector<int>{});
    rig.lib.refusal = {{5, pcomm::kNoPermission}, {9, pcomm::kNoPermission}};
    rig.deviceOf = [&](int port) { return port == 5 ? b.SlavePath() : "/dev/nothing"; };
    frmMain& w = rig.Load();
    ASSERT_EQ(rig.boxes.shown.size(), 1u);
    EXPECT_EQ(rig.boxes.shown[0].text, "未发现串口!");
    EXPECT_EQ(w.List("ComboPort")->count(), 0);
    const std::string monitor = w.MonitorText();
    EXPECT_NE(monitor.find("COM5 (" + b.SlavePath() + ") 打不开: 没有权限"), std::string::npos) << monitor;
    EXPECT_EQ(monitor.find("COM9"), std::string::npos);  // nothing there to explain
}

TEST(PortReasons, AListedPortWhoseDeviceVanishedBeforeTheClick) {
    auto pty = std::make_unique<PtyMaster>();
    ASSERT_TRUE(pty->ok());
    const std::string device = pty->SlavePath();
    RealWindowRig rig;
    rig.settings.SaveSetting("Ports", "COM33", device);
    frmMain& w = rig.Load();
    pty.reset();  // the pseudo-terminal's device goes with its master
    EXPECT_FALSE(rig.Open(33));
    EXPECT_NE(w.MonitorText().find("COM33 (" + device + ") 打不开: 设备不存在或已拔出"), std::string::npos);
    EXPECT_TRUE(rig.boxes.shown.empty());
}

// A simulator publishing its port is an adapter plugged in; unplugging
// removes it. The user's choice stays put throughout.
TEST(HotPlug, TheListFollowsASimulatorLink) {
    PtyMaster mine;
    ASSERT_TRUE(mine.ok());
    RealWindowRig rig;
    rig.settings.SaveSetting("Ports", "COM30", mine.SlavePath());
    frmMain& w = rig.Load(true);
    QComboBox* ports = w.List("ComboPort");
    ports->setCurrentIndex(ports->findText("COM30"));
    ASSERT_EQ(ports->currentText(), "COM30");

    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    const QString entry = sim.Com();
    ASSERT_TRUE(WaitUntil([&] { return ports->findText(entry) >= 0; }, 3000));
    EXPECT_EQ(ports->currentText(), "COM30");
    const QString tip = ports->itemData(ports->findText(entry), Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(QString::fromStdString(portmap::RuntimeLinkPath(sim.Port())))) << tip.toStdString();

    ASSERT_TRUE(sim.Command("unplug"));
    EXPECT_TRUE(WaitUntil([&] { return ports->findText(entry) < 0; }, 3000));
    EXPECT_EQ(ports->currentText(), "COM30");
    ASSERT_TRUE(sim.Command("plug"));
    EXPECT_TRUE(WaitUntil([&] { return ports->findText(entry) >= 0; }, 3000));
    EXPECT_EQ(ports->currentText(), "COM30");
    EXPECT_TRUE(rig.boxes.shown.empty());
}

TEST(HotPlug, UnpluggedWhileOpenIsToldOnceAndTheSameAdapterIsReopened) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    RealWindowRig rig;
    auto counting = std::make_unique<CountingPComm>(portmap::OverridesFrom(rig.settings));
    CountingPComm& library = *counting;
    rig.library = std::move(counting);
    frmMain& w = rig.Load(true);
    ASSERT_TRUE(rig.Open(sim.Port()));
    ASSERT_TRUE(rig.Exchange("Command8"));
    const int sent = Count(w.MonitorText(), "发送: ");

    ASSERT_TRUE(sim.Command("unplug"));
    w.Button("Command8")->click();  // whether the write fails or finds the port lost, nothing is sent
    ASSERT_TRUE(WaitUntil([&] { return !w.Comm().PortOpen(); }, 2000));
    library.reads = 0;
    WaitUntil([] { return false; }, 1000);
    EXPECT_EQ(library.reads, 0);  // idle: nothing polls the dead port
    EXPECT_EQ(Count(w.MonitorText(), "发送: "), sent);
    EXPECT_EQ(Count(w.MonitorText(), "已断开"), 1);
    EXPECT_TRUE(rig.boxes.shown.empty());
    EXPECT_TRUE(w.Button("cmdOpenPort")->isEnabled());
    EXPECT_FALSE(w.Button("cmdClosePort")->isEnabled());
    for (const char* name : {"Combt", "StopBit", "Parity"})
        EXPECT_TRUE(w.Control(name)->isEnabled()) << name;

    w.List("Combt")->setCurrentIndex(0);  // touched meanwhile: the reopen restores the line's own
    ASSERT_TRUE(sim.Command("plug"));
    ASSERT_TRUE(WaitUntil([&] { return w.Comm().PortOpen(); }, 3000));
    EXPECT_EQ(Count(w.MonitorText(), "已插回"), 1);
    EXPECT_EQ(w.Comm().Baudrate(), 9600);
    EXPECT_EQ(w.List("Combt")->currentText(), "9600");
    EXPECT_EQ(w.List("ComboPort")->currentText(), sim.Com());
    EXPECT_FALSE(w.Button("cmdOpenPort")->isEnabled());
    EXPECT_TRUE(w.Button("cmdClosePort")->isEnabled());
    EXPECT_FALSE(w.Control("Combt")->isEnabled());
    w.Box("CH1")->setText(" ");
    EXPECT_TRUE(rig.Exchange("Command8"));
    EXPECT_EQ(w.Box("CH1")->text(), "23.5");
}

// A serial server's connection is listed without connecting; when the server
// drops it, the window says so once and leaves reconnecting to the user.
TEST(HotPlug, ASerialServerThatHangsUpIsToldOnceAndNotRedialled) {
    SimProcess sim({"--tcp", "127.0.0.1:0"});
    const std::string address = sim.Announced();
    ASSERT_EQ(address.rfind("tcp://", 0), 0u) << address;
    RealWindowRig rig;
    rig.settings.SaveSetting("Ports", "COM20", address);
    frmMain& w = rig.Load(true);
    ASSERT_TRUE(rig.Open(20));
    ASSERT_TRUE(rig.Exchange("Command8"));

    ASSERT_TRUE(sim.Command("unplug"));
    ASSERT_TRUE(WaitUntil([&] { return !w.Comm().PortOpen(); }, 2000));
    ASSERT_TRUE(sim.Command("plug"));
    WaitUntil([] { return false; }, 1500);
    EXPECT_FALSE(w.Comm().PortOpen());
    EXPECT_EQ(Count(w.MonitorText(), "COM20 (" + address + ") 已断开: 串口服务器断开了连接"), 1);
    EXPECT_TRUE(rig.boxes.shown.empty());

    w.Button("cmdOpenPort")->click();
    ASSERT_TRUE(w.Comm().PortOpen());
    EXPECT_TRUE(rig.Exchange("Command8"));
}

TEST(HotPlug, TheCommandLineSaysSoAndExits3WhenItsPortIsLostMidCommand) {
    SimProcess sim({"--turnaround", "1500"});
    ASSERT_GT(sim.Port(), 0);
    QProcess cli;
    cli.start(TRM_CLI_PATH, QStringList{"read", "temps"} << sim.PortArgs() << "--timeout"
                                                         << "4000");
    ASSERT_TRUE(cli.waitForStarted());
    WaitUntil([] { return false; }, 500);  // the request is out; its answer is a second away
    ASSERT_TRUE(sim.Command("unplug"));
    // It may have ended while the test waited for the simulator's reply, and
    // then there is nothing left to wait for.
    ASSERT_TRUE(cli.state() == QProcess::NotRunning || cli.waitForFinished(5000));
    EXPECT_EQ(cli.exitCode(), 3);
    const std::string err = cli.readAllStandardError().toStdString();
    EXPECT_NE(err.find("the port went away"), std::string::npos) << err;
}

// ---- ports other programs hold ----

// The serial library over termios, counting the opens of each port.
class OpenCountingPComm : public PosixPComm {
public:
    using PosixPComm::PosixPComm;
    int sio_open(int port) override {
        ++opens[port];
        return PosixPComm::sio_open(port);
    }
    std::map<int, int> opens;
};

// The window with its port watch, on real devices and the real serial
// library (or a fake in its place), its timers on virtual time: the watch
// looks only when the test lets time pass. Only the ports in devices are
// there.
struct WatchRig {
    VirtualTime vt;
    VirtualClock clock{vt};
    FakeTimer timer1{vt}, poll{vt}, giveUp{vt}, portWatch{vt};
    VirtualPump pump{vt};
    RecordingBoxes boxes;
    MemorySettings settings;
    std::map<int, std::string> devices;
    std::function<std::string(int)> deviceOf = [this](int port) {
        const auto it = devices.find(port);
        return it == devices.end() ? "/dev/null/COM" + std::to_string(port) : it->second;
    };
    OpenCountingPComm real{deviceOf};
    PComm* library = &real;
    std::unique_ptr<frmMain> w;

    frmMain& Load(const frmMain::StartChoices& start = {}) {
        w = std::make_unique<frmMain>(
            MainPlatform{*library, clock, timer1, poll, giveUp, pump, boxes, settings, deviceOf, &portWatch});
        w->Load();
        w->ChooseAtStart(start);
        return *w;
    }
    // Time enough for the watch to look at least once.
    void Watch() { vt.Advance(1000); }
    QComboBox* Ports() { return w->List("ComboPort"); }
    std::vector<std::string> Entries() {
        std::vector<std::string> texts;
        for (int row = 0; row < Ports()->count(); ++row)
            texts.push_back(Ports()->itemText(row).toStdString());
        return texts;
    }
    // How the list shows a port: marked held (icon and tip), and its tip.
    struct Shown {
        bool listed = false, icon = false, heldTip = false;
        std::string tip;
    };
    Shown Entry(int port) {
        const int row = Ports()->findText("COM" + QString::number(port), Qt::MatchExactly);
        if (row < 0)
            return {};
        Shown s;
        s.listed = true;
        s.icon = !Ports()->itemData(row, Qt::DecorationRole).isNull();
        s.tip = Ports()->itemData(row, Qt::ToolTipRole).toString().toStdString();
        s.heldTip = s.tip.find("已被其他程序独占") != std::string::npos;
        return s;
    }
    bool Held(int port) {
        const Shown s = Entry(port);
        EXPECT_EQ(s.icon, s.heldTip) << "COM" << port << ": " << s.tip;
        return s.listed && s.icon && s.heldTip;
    }
    bool OpenChosen() {
        w->Button("cmdOpenPort")->click();
        return w->Comm().PortOpen();
    }
};

// A port another program holds at start keeps its place in the list,
// marked, and a choice of it (given at start or saved) stays on it: it is
// never taken for its neighbour. Once it is freed, 打开 opens it.
TEST(HeldPorts, AChosenPortThatIsHeldStaysChosenAndOpensOnceFreed) {
    const struct {
        const char* how;
        std::optional<int> given;
        const char* savedIndex;
    } cases[] = {
        {"given at start", 5, "0"}, {"saved", std::nullopt, "1"},  // COM5's index while COM4, COM5 and COM6 are there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        PtyMaster four, five, six;
        ASSERT_TRUE(four.ok() && five.ok() && six.ok());
        auto other = std::make_unique<OtherProgramHolds>(five.SlavePath());
        ASSERT_TRUE(other->Locked());
        const std::string holder = "已被其他程序独占: PID " + std::to_string(other->Pid());
        WatchRig rig;
        rig.devices = {{4, four.SlavePath()}, {5, five.SlavePath()}, {6, six.SlavePath()}};
        rig.settings.values["Config/ComPort"] = c.savedIndex;
        frmMain::StartChoices start;
        start.port = c.given;
        frmMain& w = rig.Load(start);

        EXPECT_EQ(rig.Entries(), (std::vector<std::string>{"COM4", "COM5", "COM6"}));
        EXPECT_EQ(rig.Ports()->currentText(), "COM5");
        EXPECT_TRUE(rig.Held(5));
        EXPECT_NE(rig.Entry(5).tip.find(holder), std::string::npos) << rig.Entry(5).tip;
        EXPECT_EQ(rig.Entry(5).tip.rfind(five.SlavePath(), 0), 0u) << rig.Entry(5).tip;
        EXPECT_EQ(rig.Ports()->toolTip().toStdString(), rig.Entry(5).tip);
        EXPECT_FALSE(rig.Held(4));
        EXPECT_FALSE(rig.Held(6));
        EXPECT_EQ(w.MonitorText().find("不在串口列表中"), std::string::npos) << w.MonitorText();
        EXPECT_TRUE(rig.boxes.shown.empty());

        rig.Watch();
        EXPECT_EQ(rig.Ports()->currentText(), "COM5");
        EXPECT_TRUE(rig.Held(5));
        const int opensOfSix = rig.real.opens[6];
        EXPECT_FALSE(rig.OpenChosen());
        EXPECT_NE(w.MonitorText().find("COM5 (" + five.SlavePath() + ") 打不开: " + holder), std::string::npos)
            << w.MonitorText();
        EXPECT_EQ(rig.real.opens[6], opensOfSix);
        EXPECT_EQ(rig.Ports()->currentText(), "COM5");

        other.reset();
        rig.Watch();
        EXPECT_FALSE(rig.Held(5));
        EXPECT_EQ(rig.Ports()->toolTip().toStdString(), rig.Entry(5).tip);
        EXPECT_EQ(rig.Ports()->currentText(), "COM5");
        ASSERT_TRUE(rig.OpenChosen());
        EXPECT_EQ(w.Comm().PortNo(), 5);
        EXPECT_EQ(rig.settings.values["Config/ComPort"], "1");
    }
}

// The list follows other programs as they take and free its ports, and
// never opens a port to look at it while nothing marks it: each open would
// toggle the adapter's control lines. The window's own open port is not
// held by another.
TEST(HeldPorts, PortsTakenAndFreedWhileTheWindowRunsAreMarkedAndUnmarked) {
    PtyMaster four, six;
    ASSERT_TRUE(four.ok() && six.ok());
    WatchRig rig;
    rig.devices = {{4, four.SlavePath()}, {6, six.SlavePath()}};
    frmMain& w = rig.Load();
    ASSERT_EQ(rig.Entries(), (std::vector<std::string>{"COM4", "COM6"}));
    const std::map<int, int> opensAtLoad = rig.real.opens;
    rig.Watch();
    EXPECT_FALSE(rig.Held(4));
    EXPECT_FALSE(rig.Held(6));

    auto other = std::make_unique<OtherProgramHolds>(six.SlavePath());
    rig.Watch();
    EXPECT_TRUE(rig.Held(6));
    EXPECT_NE(rig.Entry(6).tip.find("PID " + std::to_string(other->Pid())), std::string::npos) << rig.Entry(6).tip;
    EXPECT_FALSE(rig.Held(4));
    EXPECT_EQ(rig.Ports()->currentText(), "COM4");

    ASSERT_TRUE(rig.OpenChosen());
    rig.Watch();
    EXPECT_FALSE(rig.Held(4));
    EXPECT_TRUE(rig.Held(6));

    other.reset();
    rig.Watch();
    EXPECT_FALSE(rig.Held(6));
    EXPECT_EQ(rig.Entries(), (std::vector<std::string>{"COM4", "COM6"}));
    EXPECT_EQ(rig.real.opens.at(4), opensAtLoad.at(4) + 1);  // 打开
    EXPECT_EQ(rig.real.opens.at(6), opensAtLoad.at(6) + 1);  // one look once its holder was gone
    EXPECT_TRUE(w.Comm().PortOpen());
    EXPECT_TRUE(rig.boxes.shown.empty());
}

// A holder the system does not show (another user's program) is trusted
// while the port still refuses to open; the only port being held, the list
// is not empty, and no warning comes up.
TEST(HeldPorts, AHolderOutOfSightKeepsThePortMarkedUntilItOpens) {
    PtyMaster three;
    ASSERT_TRUE(three.ok());
    FakePComm fake;
    fake.refusal = {{3, pcomm::kBusy}};
    WatchRig rig;
    rig.library = &fake;
    rig.devices = {{3, three.SlavePath()}};
    frmMain& w = rig.Load();
    EXPECT_TRUE(rig.boxes.shown.empty());
    EXPECT_EQ(rig.Entries(), std::vector<std::string>{"COM3"});
    EXPECT_EQ(rig.Ports()->currentText(), "COM3");
    EXPECT_TRUE(rig.Held(3));
    EXPECT_NE(w.MonitorText().find("COM3 (" + three.SlavePath() + ") 打不开: 已被其他程序独占\r\n"), std::string::npos)
        << w.MonitorText();

    for (int i = 0; i < 3; ++i)
        rig.Watch();
    EXPECT_TRUE(rig.Held(3));

    fake.refusal.clear();
    fake.openable = {3};
    rig.Watch();
    EXPECT_FALSE(rig.Held(3));
    ASSERT_TRUE(rig.OpenChosen());
    EXPECT_EQ(w.Comm().PortNo(), 3);
}

// The simulator keeps its port's side of the pseudo-terminal open; the
// window counts it as no holder, but marks the port when another program
// opens it.
TEST(HeldPorts, TheSimulatorIsNoHolderOfItsOwnPortInTheWindow) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    WatchRig rig;
    rig.devices = {{sim.Port(), portmap::RuntimeLinkPath(sim.Port())}};
    frmMain& w = rig.Load();
    ASSERT_EQ(rig.Entries(), std::vector<std::string>{sim.Com().toStdString()});
    rig.Watch();
    EXPECT_FALSE(rig.Held(sim.Port())) << rig.Entry(sim.Port()).tip;

    auto other = std::make_unique<OtherProgramHolds>(portmap::RuntimeLinkPath(sim.Port()));
    ASSERT_TRUE(other->Locked());
    rig.Watch();
    ASSERT_TRUE(rig.Held(sim.Port()));
    const std::string tip = rig.Entry(sim.Port()).tip;
    EXPECT_NE(tip.find("PID " + std::to_string(other->Pid())), std::string::npos) << tip;
    EXPECT_EQ(tip.find("trm4820-sim"), std::string::npos) << tip;

    other.reset();
    rig.Watch();
    EXPECT_FALSE(rig.Held(sim.Port()));
    EXPECT_TRUE(rig.OpenChosen());
    EXPECT_TRUE(w.MonitorText().find("打不开") == std::string::npos) << w.MonitorText();
}

// "ports": the simulator's port is free while only the simulator has it,
// and in use by the other program, alone, once one opens it.
TEST(PortList, TheSimulatorIsNoHolderOfItsOwnPortInTheCommandLine) {
    SimProcess sim({});
    ASSERT_GT(sim.Port(), 0);
    const std::string link = portmap::RuntimeLinkPath(sim.Port());
    const auto listed = [&] {
        const CliRun run = Cli({"ports", "--json"});
        EXPECT_EQ(run.exitCode, 0);
        for (const auto& v : QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array()) {
            if (v.toObject()["port"].toString() == sim.Com())
                return v.toObject();
        }
        return QJsonObject();
    };
    QJsonObject simPort = listed();
    EXPECT_EQ(simPort["state"].toString(), "free");
    EXPECT_TRUE(simPort["holders"].toArray().isEmpty());
    const CliRun text = Cli({"ports"});
    EXPECT_EQ(text.out.find("trm4820-sim"), std::string::npos) << text.out;

    OtherProgramHolds other(link);
    ASSERT_TRUE(other.Locked());
    simPort = listed();
    EXPECT_EQ(simPort["state"].toString(), "in use");
    ASSERT_EQ(simPort["holders"].toArray().size(), 1);
    EXPECT_EQ(simPort["holders"].toArray()[0].toObject()["pid"].toInt(), other.Pid());
}

}  // namespace
