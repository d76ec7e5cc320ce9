// The commissioning window's calibration panel: reference temperatures in,
// the module's readings before and after and the new offsets out.
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "app/commission/commissiondialog.h"
#include "app/commission/commissiontexts.h"
#include "commission/record.h"
#include "module/numbers.h"

using namespace commissionwindow;

namespace {

// Takes typed reference temperatures through to verified offsets on screen and in the record.
// Calibrate checks the input and the record file, keeps the references in references_ and asks for
// a fresh read of the module. StartCalibration then needs module_ to be set, creates the job and
// listens for its end. CalibrationFinished copies the results into the panel, the settings table
// and module_, appends the record and ends the job. Channels are numbered from 1, while channels_
// is indexed from 0.
constexpr int kMostSamples = 50;

// Tenths of a degree, with two decimals for a mean: "." in every locale.
QString Mean(double tenths) { return QString::number(tenths / 10.0, 'f', 2); }

QLabel* Cell(QWidget* parent, const QString& name) {
    auto* label = new QLabel(NoValue(), parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(64);
    return label;
}

// Why a channel got no new offset: readings that gave no mean, or an offset
// outside the range this tool writes.
QString Refusal(const commission::ChannelPlan& plan) {
    // Both the wanted offset and the limits are in tenths: 130 means 13.0, which is past the 12.7
    // named in the message.
    if (plan.refused == commission::ChannelPlan::Refused::OffsetOutOfRange)
        return Tr::tr("CH%1 需要的偏移 %2 超出模块的范围(-12.8~12.7), 未写入")
            .arg(plan.channel)
            .arg(Q(numbers::TenthsText(static_cast<int>(plan.wantedOffset))));
    return Tr::tr("CH%1 没有有效的读数(传感器错误?), 未写入").arg(plan.channel);
}

// Why the calibration stopped: a write that did not go through, or else
// the readings of the offsets or temperatures.
QString Stopped(const std::vector<commission::ChannelResult>& results) {
    // The first failed write names the channel to blame. Only when no write failed is the stop put
    // down to reading.
    for (const auto& r : results) {
        if (commission::Failed(r.write.outcome))
            return Tr::tr("校准中止: CH%1 的偏移值没有写入成功").arg(r.plan.channel);
    }
    return Tr::tr("校准中止: 无法读取模块的偏移值或温度");
}

}  // namespace

QWidget* CommissionDialog::BuildCalibration() {
    auto* box = new QGroupBox(Tr::tr("校准(℃)"), this);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(2);
    const QString headers[] = {Tr::tr("通道"),   Tr::tr("参考温度"),   Tr::tr("校准前平均"),
                               Tr::tr("新偏移"), Tr::tr("校准后平均"), Tr::tr("结果")};
    for (int c = 0; c < 6; ++c)
        grid->addWidget(new QLabel(headers[c], box), 0, c, Qt::AlignCenter);
    // The channel number doubles as the grid row, because row 0 holds the headers: CH1 is
    // channels_[0] in row 1.
    for (int ch = 1; ch <= static_cast<int>(channels_.size()); ++ch) {
        ChannelRow& r = channels_[static_cast<size_t>(ch - 1)];
        const QString n = QString::number(ch);
        grid->addWidget(new QLabel("CH" + n, box), ch, 0);
        r.reference = new QLineEdit(box);
        r.reference->setObjectName("txtRef" + n);
        r.reference->setFixedWidth(72);
        r.reference->setAlignment(Qt::AlignRight);
        r.reference->setToolTip(Tr::tr("参考温度(℃), 例如 23.5; 空为不校准"));
        r.reference->setAccessibleName(Tr::tr("校准 CH%1 参考温度").arg(ch));
        grid->addWidget(r.reference, ch, 1);
        r.before = Cell(box, "lblBefore" + n);
        r.offset = Cell(box, "lblOffset" + n);
        r.after = Cell(box, "lblAfter" + n);
        grid->addWidget(r.before, ch, 2);
        grid->addWidget(r.offset, ch, 3);
        grid->addWidget(r.after, ch, 4);
        r.result = new QLabel(box);
        r.result->setObjectName("lblResult" + n);
        r.result->setWordWrap(true);
        r.result->setMinimumWidth(160);
        grid->addWidget(r.result, ch, 5);
    }
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(Tr::tr("每次读数次数"), box));
    samples_ = new QSpinBox(box);
    samples_->setObjectName("samples");
    samples_->setLocale(QLocale::c());
    samples_->setRange(1, kMostSamples);
    samples_->setValue(commission::Calibration::kDefaultSamples);
    samples_->setToolTip(Tr::tr("校准前后各读温度这么多次, 取平均; 两次之间约0.5秒"));
    row->addWidget(samples_);
    calibrate_ = new QPushButton(Tr::tr("校准"), box);
    calibrate_->setObjectName("cmdCalibrate");
    calibrate_->setToolTip(Tr::tr("偏移值 = 原偏移 + (参考温度 - 平均读数), 写入后再读数校验"));
    row->addWidget(calibrate_);
    row->addStretch(1);
    // Goes one row below the last channel (8 channels, so row 9) and spans all six columns.
    grid->addLayout(row, static_cast<int>(channels_.size()) + 1, 0, 1, 6);
    return box;
}

// The two empty-handed results differ: nullopt means the user has already been told of a bad
// entry, an empty vector that every box was blank, which Calibrate reports itself. Blank boxes are
// skipped, so each entry carries its channel: with only CH1 and CH3 filled in, the second entry is
// for channel 3.
std::optional<std::vector<commission::Reference>> CommissionDialog::References() {
    std::vector<commission::Reference> references;
    for (int ch = 1; ch <= static_cast<int>(channels_.size()); ++ch) {
        const QString text = channels_[static_cast<size_t>(ch - 1)].reference->text().trimmed();
        if (text.isEmpty())
            continue;
        // The value is held in tenths of a degree, so 23.5 becomes 235.
        const auto tenths = numbers::TypedTenths(text.toStdString());
        if (!tenths) {
            Tell(Tr::tr("CH%1 的参考温度\"%2\"不是有效的数(例如 23.5), 未开始校准").arg(ch).arg(text));
            return std::nullopt;
        }
        references.push_back({ch, *tenths});
    }
    return references;
}

// The module is read afresh first: the record names the module that was
// calibrated, and the offsets it held show beside the new ones.
void CommissionDialog::Calibrate() {
    // Every check comes before the labels are cleared or the module is read, so a refused start
    // leaves the previous results on screen.
    auto references = References();
    if (!references)
        return;
    if (references->empty()) {
        Tell(Tr::tr("请先填写要校准的通道的参考温度"));
        return;
    }
    if (!RecordTakes())
        return;
    // StartCalibration takes the references from this member and does not parse the boxes again.
    references_ = std::move(*references);
    // All channels are cleared, also those left blank this time, so that no earlier result passes
    // for one of this calibration.
    for (auto& r : channels_) {
        for (QLabel* label : {r.before, r.offset, r.after})
            label->setText(NoValue());
        r.result->clear();
        r.result->setToolTip({});
    }
    ReadModule(Then::Calibrate);
}

void CommissionDialog::StartCalibration() {
    calibration_.reset();  // lets go of the timer before the next one takes it
    calibration_ = std::make_unique<commission::Calibration>(
        [this](const engine::Request& r, engine::RequestEngine::Done d) { Submit(r, std::move(d)); },
        platform_.calibration, module_->station);
    calibration_->Finished.Listen([this] { CalibrationFinished(); });
    for (const auto& ref : references_)
        channels_[static_cast<size_t>(ref.channel - 1)].result->setText("…");
    // The listener, the waiting marks and job_ are all in place before Start, so that even an
    // immediate finish would find the window ready for it.
    job_ = JobKind::Calibrating;
    SetStatus(Tr::tr("正在校准 %1 个通道…").arg(references_.size()));
    calibration_->Start(references_, samples_->value(), kReadingGapMs);
}

void CommissionDialog::CalibrationFinished() {
    for (const auto& r : calibration_->Results()) {
        ChannelRow& row = channels_[static_cast<size_t>(r.plan.channel - 1)];
        const bool planned = r.plan.newOffset.has_value();
        // Measured also where no offset could be planned from it: the mean
        // is what tells the user the reference or the sensor is off.
        row.before->setText(r.plan.mean ? Mean(*r.plan.mean) : NoValue());
        row.offset->setText(planned ? Q(numbers::TenthsText(*r.plan.newOffset)) : NoValue());
        row.offset->setToolTip(planned ? Tr::tr("原偏移 %1").arg(Q(numbers::TenthsText(r.plan.currentOffset)))
                                       : QString());
        row.after->setText(r.meanAfter ? Mean(*r.meanAfter) : NoValue());
        QString text, tip;
        // Failed is the starting assumption; only a verified channel changes it to Taken.
        Tone tone = Tone::Failed;
        if (!r.plan.refusal.empty()) {
            text = tip = Refusal(r.plan);
        } else if (r.verified) {
            text = "✓";
            tip = Tr::tr("校准后读数与参考温度相符");
            tone = Tone::Taken;
        } else {
            // A write still Waiting once the job has ended was never settled, so the row shows why
            // the whole calibration stopped. Taken here means that the offset went in but the
            // readings afterwards missed the reference. Other outcomes are explained by the write
            // itself.
            tip = r.write.outcome == commission::Outcome::Waiting ? Stopped(calibration_->Results())
                  : r.write.outcome == commission::Outcome::Taken ? Tr::tr("校准后读数与参考温度不符")
                                                                  : RowProblem(r.write, TextModelRow());
            text = Tr::tr("✗ %1").arg(tip);
        }
        row.result->setText(text);
        row.result->setToolTip(tip);
        ShowCalibrationTone(*row.result, tone);
        // The value read back replaces the one held for the module, whatever the outcome of the
        // write, so that the table and the difference count follow the module without another full
        // read. The setting's index is also its table row.
        if (r.write.readBack) {
            module_->state.values[static_cast<size_t>(r.write.change.index)] = *r.write.readBack;
            ShowModuleRow(r.write.change.index);
            PaintRow(r.write.change.index);
        }
    }
    const commission::RecordHead head{module_->port, module_->station, module_->state.hardwareId};
    // Appended before ShowHistory, which reads the record file again and so lists this calibration
    // too.
    Append(commission::CalibrationRecord(head, *calibration_));
    ShowHistory();
    ShowDifferenceCount();
    std::vector<commission::Row> writes;
    for (const auto& r : calibration_->Results())
        writes.push_back(r.write);
    TellWritten(writes);
    // A problem means the job stopped early; without one it ran to its end, though some channels
    // may still have failed.
    if (!calibration_->Problem().empty())
        End(Stopped(calibration_->Results()));
    else
        End(calibration_->AllVerified() ? Tr::tr("校准完成, 每个通道都已校验") : Tr::tr("校准完成, 有通道未通过"));
}

// Keeps the tone as a property of the label, from which ApplyColours can work out the colour again
// when the palette changes. The new palette sets only the text colour, so the label goes on
// inheriting the rest.
void CommissionDialog::ShowCalibrationTone(QLabel& result, Tone tone) {
    result.setProperty("tone", static_cast<int>(tone));
    QPalette palette;
    palette.setColor(QPalette::WindowText, ToneColour(tone, this->palette(), this->palette().color(QPalette::Window)));
    result.setPalette(palette);
}

// Tells the destructor whether an unfinished calibration needs a record: one write past Waiting is
// enough, whether or not it succeeded.
bool CommissionDialog::CalibrationWrote() const {
    if (!calibration_)
        return false;
    for (const auto& r : calibration_->Results()) {
        if (r.write.outcome != commission::Outcome::Waiting)
            return true;
    }
    return false;
}
