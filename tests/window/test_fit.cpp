// The windows show every text whole, in any language and at any font: the
// main window's table stretches, the others lay themselves out, and the
// main window's host keeps it on small screens.
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>

#include "app/main/mainfit.h"
#include "app/parts/language.h"
#include "app/parts/toolwindow.h"
#include "app/shell/frmsplash.h"
#include "app/shell/mainhost.h"
#include "app/trend/trendtexts.h"
#include "tests/support/commissionrig.h"
#include "tests/support/fitcheck.h"
#include "tests/window/trendrig.h"

namespace {

using mainfit::Factors;

TEST(MainFit, FactorsAreTheSmallestThatGiveEveryTextItsRoom) {
    const struct {
        const char* what;
        double growth;
        std::vector<mainfit::Demand> demands;
        Factors expected;
    } cases[] = {
        {"all fit as they stand", 1, {{900, 60}, {1335, 89}, {300, 0}}, {1, 1}},
        {"a font below the reference", 0.9, {{900, 60}}, {1, 1}},
        {"one pixel short", 1, {{1335, 90}, {900, 10}}, {91.0 * 15 / 1335, 1}},
        {"the widest claim wins", 1, {{1500, 150}, {1500, 300}}, {301.0 * 15 / 1500, 1}},
        {"a larger font grows both ways", 1.2, {{1500, 50}}, {1.2, 1.2}},
        {"a larger font and a longer text", 1.2, {{1500, 200}}, {201.0 * 15 / 1500, 1.2}},
        {"no room is no claim", 1, {{0, 50}}, {1, 1}},
    };
    for (const auto& c : cases) {
        const Factors f = mainfit::FactorsFor(c.growth, c.demands);
        EXPECT_DOUBLE_EQ(f.x, c.expected.x) << c.what;
        EXPECT_DOUBLE_EQ(f.y, c.expected.y) << c.what;
    }
}

TEST(MainFit, StretchedPlacesKeepWidthsApartnessAndFrames) {
    // At factors of 1 a place is the table's own, figure by figure.
    EXPECT_EQ(mainfit::Placed(240, 840, 3930, 1095, {}), QRect(16, 56, 262, 73));
    EXPECT_EQ(mainfit::Sized(9855, 10770, {}), QSize(657, 718));
    EXPECT_EQ(mainfit::Placed(100, 0, 1500, 300, {2, 1.5}), QRect(13, 0, 200, 30));
    for (const double x : {1.0001, 1.07, 1.333, 1.5, 2.26}) {
        const Factors f{x, x};
        // Neighbours that touch do not overlap; a child at its frame's
        // right edge stays inside; a width never shrinks below the table's.
        const QRect a = mainfit::Placed(120, 360, 735, 360, f), b = mainfit::Placed(855, 360, 1095, 360, f);
        EXPECT_FALSE(a.intersects(b)) << x;
        EXPECT_LE(mainfit::Placed(2280, 300, 735, 360, f).right() + 1, mainfit::Placed(0, 0, 3015, 765, f).width())
            << x;
        EXPECT_GE(a.width(), static_cast<int>(735 * x / 15) - 1) << x;
        EXPECT_LE(mainfit::Placed(240, 9000, 9450, 1605, f).bottom() + 1, mainfit::Sized(9855, 10770, f).height()) << x;
    }
}

// The check itself finds each kind of fault it is there for.
TEST(FitCheck, FindsCutTextsOverlapsAndStrays) {
    QWidget window;
    window.resize(300, 200);
    auto* narrow = new QPushButton("A caption far too long for it", &window);
    narrow->setObjectName("narrow");
    narrow->setGeometry(10, 10, 60, 24);
    auto* list = new QComboBox(&window);
    list->setObjectName("list");
    list->addItems({"1", "an entry much wider than the list"});
    list->setGeometry(10, 100, 80, 24);
    auto* over = new QLabel("x", &window);
    over->setObjectName("over");
    over->setGeometry(50, 20, 40, 20);
    auto* frame = new QGroupBox("A very long frame title indeed", &window);
    frame->setObjectName("frame");
    frame->setGeometry(120, 60, 100, 100);
    auto* stray = new QLineEdit("0", frame);
    stray->setObjectName("stray");
    stray->setGeometry(80, 40, 40, 20);
    window.show();

    const auto cut = fitcheck::TextsCut(window);
    const auto joined = [](const std::vector<std::string>& v) {
        std::string all;
        for (const auto& s : v)
            all += s + "\n";
        return all;
    };
    EXPECT_NE(joined(cut).find("narrow:"), std::string::npos) << joined(cut);
    EXPECT_NE(joined(cut).find("list: \"an entry"), std::string::npos) << joined(cut);
    EXPECT_NE(joined(cut).find("frame: title"), std::string::npos) << joined(cut);
    EXPECT_EQ(joined(cut).find("stray"), std::string::npos) << joined(cut);
    EXPECT_EQ(fitcheck::Overlaps(window, {}), (std::vector<std::string>{"narrow overlaps over in QWidget"}));
    EXPECT_TRUE(fitcheck::Overlaps(window, {fitcheck::Pair("over", "narrow")}).empty());
    EXPECT_EQ(fitcheck::OutsideParents(window), (std::vector<std::string>{"stray outside frame"}));

    EXPECT_EQ(fitcheck::Lengthened("读取CH%1\r\n设置 %2 9600"), "Loremipsum%1\r\ndolorsi %2 9600");
}

// Siblings of the main window's table that overlap in the table itself: a
// button on a frame's top edge, the title over the auto-detect button.
fitcheck::Pairs TableOverlaps() {
    fitcheck::Pairs pairs;
    const auto& controls = mainlayout::Controls();
    for (size_t i = 0; i < controls.size(); ++i) {
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const auto &a = controls[i], &b = controls[j];
            const bool siblings =
                (!a.parent && !b.parent) || (a.parent && b.parent && std::string(a.parent) == b.parent);
            if (siblings && QRect(a.left, a.top, a.width, a.height).intersects(QRect(b.left, b.top, b.width, b.height)))
                pairs.insert(fitcheck::Pair(a.name, b.name));
        }
    }
    return pairs;
}

fitcheck::Pairs SplashOverlaps() {
    auto rect = [](const frmSplash::Twips& t) { return QRect(t[0], t[1], t[2], t[3]); };
    fitcheck::Pairs pairs;
    if (rect(frmSplash::kCaptionTwips).intersects(rect(frmSplash::kLinkTwips)))
        pairs.insert(fitcheck::Pair("Label1", "labURL"));
    return pairs;
}

// Single-line labels whose glyphs reach past their top or bottom edge, as
// the label lays its line out: centred, or at the edge it is aligned to. A
// font's line can be taller than a label sized for another font, and its
// tops or descenders are then cut off.
std::vector<std::string> InkCut(const QWidget& window) {
    std::vector<std::string> cut;
    for (const QWidget* w : fitcheck::Shown(window)) {
        const auto* l = qobject_cast<const QLabel*>(w);
        if (!l || l->text().isEmpty() || l->text().contains('\n') || l->wordWrap() || Qt::mightBeRichText(l->text()))
            continue;
        const QFontMetricsF fm(l->font());
        const QRectF room = l->contentsRect();
        const qreal line = fm.ascent() + fm.descent();
        const Qt::Alignment v = l->alignment() & Qt::AlignVertical_Mask;
        const qreal top = v & Qt::AlignTop      ? room.top()
                          : v & Qt::AlignBottom ? room.bottom() + 1 - line
                                                : room.top() + (room.height() - line) / 2;
        const QRectF ink = fm.tightBoundingRect(QString(l->text()).remove('&')).translated(0, top + fm.ascent());
        if (ink.top() < -0.5 || ink.bottom() > l->height() + 0.5)
            cut.push_back(QString("%1: \"%2\" ink %3 to %4 px in %5 px")
                              .arg(fitcheck::NameOf(l), l->text())
                              .arg(ink.top(), 0, 'f', 1)
                              .arg(ink.bottom(), 0, 'f', 1)
                              .arg(l->height())
                              .toStdString());
    }
    return cut;
}

// What a list shows of its text cut short, of one control.
std::vector<std::string> CutIn(const QWidget& window, const std::string& name) {
    std::vector<std::string> cut;
    for (const std::string& problem : fitcheck::TextsCut(window)) {
        if (problem.rfind(name + ":", 0) == 0)
            cut.push_back(problem);
    }
    return cut;
}

std::string Listed(const std::vector<std::string>& problems) {
    std::string all;
    for (const auto& p : problems)
        all += "  " + p + "\n";
    return all;
}

// How a language's texts are put in place; one row per language.
struct Language {
    const char* name;
    std::function<std::unique_ptr<QTranslator>()> install;
    std::optional<language::Language> shipped;  // one of the program's own, installed as it does
};

const Language kLanguages[] = {
    {"Chinese", [] { return std::unique_ptr<QTranslator>(); }, std::nullopt},
    {"pseudo (60 % longer)", [] { return std::unique_ptr<QTranslator>(new fitcheck::PseudoTranslator); }, std::nullopt},
    {"English", [] { return std::unique_ptr<QTranslator>(); }, language::Language::English},
    {"Russian", [] { return std::unique_ptr<QTranslator>(); }, language::Language::Russian},
};

struct Font {
    const char* name;
    double pt;  // 0: the default
};

const Font kFonts[] = {{"default font", 0}, {"12 pt", 12}};

class Under {
public:
    Under(const Language& language, const Font& font) : font_(QApplication::font()) {
        if (language.shipped) {
            shipped_ = true;
            EXPECT_TRUE(language::Install(*language.shipped)) << language.name;
        }
        translator_ = language.install();
        if (translator_)
            QCoreApplication::installTranslator(translator_.get());
        if (font.pt > 0) {
            QFont larger = font_;
            larger.setPointSizeF(font.pt);
            QApplication::setFont(larger);
        }
    }
    ~Under() {
        if (translator_)
            QCoreApplication::removeTranslator(translator_.get());
        if (shipped_)
            language::Remove();
        QApplication::setFont(font_);
    }

private:
    QFont font_;
    std::unique_ptr<QTranslator> translator_;
    bool shipped_ = false;
};

// What the main window as designed cuts short at the default font: Latin
// names in the narrowest lists ("COM12" in the port list), whose Song face
// here draws Latin letters wider than the design's. They are no
// translation's doing and stay allowed, in the same control, everywhere;
// every Chinese caption fits.
fitcheck::Pairs DesignedCuts() {
    WindowRig rig;
    rig.Load().show();
    fitcheck::Pairs cuts;
    const auto cut = fitcheck::TextsCut(*rig.w, {}, &cuts);
    for (const auto& [name, text] : cuts) {
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
            << name.toStdString() << ": " << text.toStdString();
        std::cout << "cut in the designed main window: " << name.toStdString() << " \"" << text.toStdString() << "\"\n";
    }
    return cuts;
}

TEST(Fit, EveryWindowShowsItsTextsWhole) {
    const fitcheck::Pairs designed = DesignedCuts();
    for (const Language& language : kLanguages) {
        for (const Font& font : kFonts) {
            SCOPED_TRACE(std::string(language.name) + ", " + font.name);
            Under under(language, font);

            WindowRig main;
            main.Load().show();
            EXPECT_EQ(Listed(fitcheck::Problems(*main.w, TableOverlaps(), designed)), "") << "main window";
            EXPECT_EQ(Listed(InkCut(*main.w)), "") << "main window";
            // The model box shows the chosen model's whole name.
            QComboBox* model = main.w->List("Model");
            for (int row = 0; row < model->count(); ++row) {
                model->setCurrentIndex(row);
                emit model->activated(row);
                EXPECT_EQ(Listed(CutIn(*main.w, "Model")), "") << model->itemText(row).toStdString();
            }

            VirtualTime vt;
            FakeTimer timer{vt};
            for (const QString& address : {QString(), QString("www.maker.test")}) {
                frmSplash splash(timer, {}, address);
                splash.show();
                EXPECT_EQ(Listed(fitcheck::Problems(splash, SplashOverlaps())), "") << "splash " << address.size();
                EXPECT_EQ(Listed(InkCut(splash)), "") << "splash " << address.size();
            }

            TrendRig trend;
            trend.Start();
            QCoreApplication::processEvents();  // as shown: its colours set, laid out again
            EXPECT_EQ(Listed(fitcheck::Problems(*trend.tw)), "") << "trend window";
            {
                // Polling, with a failed sensor: its state and its reading say so in words.
                FakeModule module(trend, 20);
                module.sensorError = 4;
                trend.Press("cmdStart");
                trend.vt.Advance(5000);
                trend.tw->Refresh();
                // Each level of its layouts takes the longer texts in a pass of its own.
                for (int i = 0; i < 10; ++i)
                    QCoreApplication::processEvents();
                EXPECT_EQ(trend.Find<QLabel>("lblStatus4")->text(), trend::SensorErrorText());
                EXPECT_EQ(Listed(fitcheck::Problems(*trend.tw)), "") << "trend window with a sensor error";
                trend.Press("cmdStop");
            }

            FakeRig commission;
            commission.Start().show();
            EXPECT_EQ(Listed(fitcheck::Problems(*commission.dialog)), "") << "commissioning window";

            // Both start within the screen, and can be made as small as a
            // 1280 x 720 screen less its panel and their title bar.
            const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
            EXPECT_EQ(commission.dialog->size().boundedTo(screen), commission.dialog->size());
            ResizeWithinScreen(*trend.tw, QSize(5000, 5000));
            EXPECT_EQ(trend.tw->size().boundedTo(screen), trend.tw->size());
            for (QWidget* window :
                 {static_cast<QWidget*>(trend.tw.get()), static_cast<QWidget*>(commission.dialog.get())}) {
                const QSize smallest = window->minimumSizeHint().expandedTo(window->minimumSize());
                EXPECT_LE(smallest.width(), 1280 - 16) << window->objectName().toStdString();
                EXPECT_LE(smallest.height(), 720 - 32 - 40) << window->objectName().toStdString();
            }
        }
    }
}

// The table's own window at the default font is the one the geometry test
// checks; a larger font or longer texts only ever stretch it.
// The sensor list is filled when a model is chosen. Its width was drawn for
// the catalogue's own names, some of which it shows a little cut; a
// translated name is cut no more than its own is in the designed window.
TEST(Fit, EverySensorNameShowsAsWholeAsItsOwn) {
    const auto everyName = [](const std::function<void(const QString&, double)>& take) {
        WindowRig rig;
        rig.Load().show();
        QComboBox* types = rig.w->List("Array_type_CH1");
        for (int model = 0; model < rig.w->List("Model")->count(); ++model) {
            rig.w->List("Model")->setCurrentIndex(model);
            emit rig.w->List("Model")->activated(model);
            for (int row = 0; row < types->count(); ++row) {
                types->setCurrentIndex(row);
                const fitcheck::Room room = fitcheck::RoomOf(*types);
                const QString id = QString("%1/%2").arg(model).arg(row);
                take(id,
                     static_cast<double>(types->fontMetrics().horizontalAdvance(types->currentText())) / room.width);
            }
        }
    };
    for (const Font& font : kFonts) {
        std::map<QString, double> designed;  // of each name: its width over the field's
        {
            Under chinese(kLanguages[0], font);
            everyName([&](const QString& id, double share) { designed[id] = share; });
        }
        for (const Language& language : kLanguages) {
            if (!language.shipped)
                continue;
            SCOPED_TRACE(std::string(language.name) + ", " + font.name);
            Under under(language, font);
            everyName([&](const QString& id, double share) {
                EXPECT_LE(share, std::max(1.0, designed[id])) << id.toStdString();
            });
        }
    }
}

TEST(Fit, TheMainWindowGrowsWithFontAndTexts) {
    WindowRig open;
    const QSize chinese = open.Load().size();
    EXPECT_EQ(chinese, QSize(657, 718));
    // A window already open follows the application font, both ways.
    {
        Under under(kLanguages[0], kFonts[1]);
        // The change reaches the window as a posted event; it fits again after it.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_GT(open.w->width(), chinese.width());
        EXPECT_GT(open.w->height(), chinese.height());
        EXPECT_DOUBLE_EQ(open.w->Control("Label5")->font().pointSizeF(), 27.75 * 1.2);
        EXPECT_TRUE(open.w->Control("Label5")->font().bold());
    }
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(open.w->size(), chinese);
    EXPECT_EQ(open.w->Control("CH_EN")->geometry(), QRect(960 / 15, 435 / 15, 1215 / 15, 330 / 15));
    for (const Font& font : kFonts) {
        Under under(kLanguages[1], font);
        WindowRig rig;
        const QSize grown = rig.Load().size();
        EXPECT_GT(grown.width(), chinese.width()) << font.name;
        EXPECT_GE(grown.height(), chinese.height()) << font.name;
        if (font.pt > 0) {
            EXPECT_GT(grown.height(), chinese.height());
            EXPECT_DOUBLE_EQ(rig.w->Control("Command59")->font().pointSizeF(), 14.25 * 1.2);
        }
    }
}

TEST(MainHost, StartsWithinTheScreenAndScrollsWhenSmaller) {
    // The main window as designed, and grown under longer texts and a 12 pt font.
    std::vector<QSize> contents;
    for (const Language& language : kLanguages) {
        Under under(language, kFonts[1]);
        WindowRig rig;
        contents.push_back(rig.Load().size());
    }
    contents.push_back(QSize(657, 718));
    // A 1366 x 768 screen at 100 %, and 1920 x 1080 at 150 % (1280 x 720), less a panel.
    const QSize available[] = {{1366, 768 - 40}, {1280, 720 - 32}};
    const int bar = 14;
    for (const QSize& area : available) {
        const QSize room = WindowRoom(area);
        for (const QSize& content : contents) {
            const QSize start = MainHost::StartSize(content, area, bar);
            EXPECT_EQ(start, start.boundedTo(room)) << area.width();
            EXPECT_EQ(start, start.boundedTo(content + QSize(bar, bar))) << "never larger than its content";
            // Where the room allows, only one direction scrolls: the other
            // shows the whole content beside the scroll bar.
            if (start.height() < content.height() && content.width() + bar <= room.width()) {
                EXPECT_EQ(start.width(), content.width() + bar);
            }
            if (start.height() == content.height()) {
                EXPECT_EQ(start.width(), std::min(content.width(), room.width()));
            }
        }
    }

    // Whole on the test screen as designed; scrolled once grown.
    const std::pair<const Language*, const Font*> shown[] = {{&kLanguages[0], &kFonts[0]},
                                                             {&kLanguages[1], &kFonts[1]}};
    for (const auto& [language, font] : shown) {
        SCOPED_TRACE(std::string(language->name) + ", " + font->name);
        Under under(*language, *font);
        WindowRig rig;
        frmMain& w = rig.Load();
        const QSize content = w.size();
        rig.Open();
        const int port = w.Comm().PortNo();
        ASSERT_TRUE(rig.lib.isOpen[port]);
        {
            MainHost host(w);
            EXPECT_EQ(host.windowTitle(), w.windowTitle());
            host.ShowCentred(nullptr);
            QCoreApplication::processEvents();
            const int breadth = host.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &host);
            const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
            EXPECT_EQ(host.size(), MainHost::StartSize(content, screen, breadth));
            EXPECT_EQ(host.maximumSize(), MainHost::Largest(content, host.size(), breadth));
            EXPECT_EQ(w.size(), content) << "the main window keeps its size";
            const auto scrolls = [&] {
                return std::make_pair(host.horizontalScrollBar()->isVisible(), host.verticalScrollBar()->isVisible());
            };
            EXPECT_EQ(scrolls().second, host.height() < content.height());
            EXPECT_EQ(scrolls().first, host.width() < content.width() + (scrolls().second ? breadth : 0));
            // Made short, then wide enough on a screen that allows it: only
            // the height scrolls, the whole width shows beside the bar.
            if (content.width() + breadth <= screen.width()) {
                host.resize(content.width(), content.height() / 2);
                host.resize(content.width() + breadth, content.height() / 2);
                QCoreApplication::processEvents();
                EXPECT_EQ(host.size(), QSize(content.width() + breadth, content.height() / 2));
                EXPECT_EQ(scrolls(), std::make_pair(false, true));
            }
            w.setWindowTitle("other");
            EXPECT_EQ(host.windowTitle(), "other");
            host.close();
            EXPECT_FALSE(rig.lib.isOpen[port]) << "closing the host unloads the main window";
        }
        EXPECT_EQ(w.parentWidget(), nullptr) << "handed back to its owner";
    }
}

}  // namespace
