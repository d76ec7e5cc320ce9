// The main window's requests: how each ended, the read buttons, and the
// decoding of answers into its controls.
#include <QComboBox>
#include <QLineEdit>

#include "app/main/buttons.h"
#include "app/main/decode.h"
#include "app/main/frmmain.h"
#include "app/main/maintexts.h"
#include "app/parts/failuretext.h"
#include "app/parts/listrows.h"
#include "detect/devicecodes.h"
#include "module/catalogue.h"
#include "module/lists.h"
#include "module/numbers.h"
#include "module/registers.h"
#include "module/requests.h"

using mainwindow::Tr;

// ---- how a request ended ----

void frmMain::SendCommand(const std::string& text, int32_t code, std::vector<std::string> waiting) {
    // The names move into the callback, so they outlive this call and are still there when the
    // request ends, however much later that is.
    pipeline_->SendCommand(
        text, code, [this, waiting = std::move(waiting)](const engine::Request& request, const engine::Reply& reply) {
            RequestEnded(waiting, request, reply);
        });
}

// Settles the controls that waited for one request: success clears their failure marks, failure
// puts the reason on each. Values are not filled in here; that is ApplyDecoded's work.
void frmMain::RequestEnded(const std::vector<std::string>& waiting, const engine::Request& request,
                           const engine::Reply& reply) {
    if (reply.Ok()) {
        for (const auto& name : waiting)
            marks_.Clear(Control(name));
        // Only a request other than a holding-register read is reported as written and passed on.
        // The monitor line goes first, since WriteTaken may stop at a question to the user when
        // the write was a restart.
        if (request.function != engine::kReadHolding) {
            AppendMonitor(failuretext::Written().toStdString());
            WriteTaken(request);
        }
        return;
    }
    const QString why = failuretext::Of(reply);
    // A lost port is told once, by the port's own line, however many
    // requests it ends.
    if (reply.failure != engine::Failure::PortLost)
        AppendMonitor(why.toStdString());
    // Marks are set for a lost port too, although its monitor line is left out above.
    for (const auto& name : waiting)
        marks_.Mark(Control(name), why);
}

QString frmMain::FailureOf(const std::string& control) const { return marks_.Reason(Control(control)); }

// ---- reads ----

void frmMain::Read(const std::string& button) {
    const buttons::Read* read = buttons::ReadByButton(button);
    const auto token = Token();
    // Tested before the blanking below, so a read that cannot be sent leaves the old values
    // standing.
    if (!read || !token)
        return;
    if (read->blanks) {
        for (const auto& target : read->targets) {
            if (QLineEdit* box = Box(target))
                box->setText(" ");
            else if (QComboBox* list = List(target))
                list->setCurrentIndex(-1);
        }
    }
    std::vector<std::string> waiting(read->targets.begin(), read->targets.end());
    // A read with no target controls shows its failure on the button itself, so the mark always
    // has a place.
    if (waiting.empty())
        waiting.push_back(button);
    SendCommand(requests::ReadText(*token, read->address, read->count), read->code, std::move(waiting));
}

void frmMain::ReadChannelEnable() {
    const int channel = List("CHx")->currentIndex();
    if (channel < 0) {
        MsgBox(mainwindow::ChannelPrompt().toStdString());
        return;
    }
    const auto token = Token();
    if (!token)
        return;
    const buttons::Read& read = buttons::ChannelEnableRead();
    List("CH_EN")->setCurrentIndex(-1);
    // Each channel has its own register, counted from the first: list row 0 reads read.address,
    // row 3 reads read.address + 3.
    SendCommand(requests::ReadText(*token, static_cast<uint16_t>(read.address + channel), read.count), read.code,
                {"CH_EN"});
}

// ---- sensor catalogue and decoding ----

int frmMain::ModelRow() const {
    // A model counts as chosen only while its text still stands in the box.
    const QComboBox* model = List("Model");
    const int row = model->currentIndex();
    // Typing over the chosen text need not move currentIndex, so the row alone could name a model
    // no longer shown. With row 2 chosen and its text edited, this gives -1.
    return row >= 0 && model->currentText() == model->itemText(row) ? row : -1;
}

// Also called by RestoreModelChoice with the saved row. An unknown row returns before anything is
// saved or cleared.
void frmMain::Model_Click(int row) {
    const catalogue::Model* model = catalogue::ModelAt(row);
    if (!model)
        return;
    platform_.settings.SaveSetting("Config", "Model", std::to_string(row));
    QComboBox* types = List("Array_type_CH1");
    types->clear();
    for (const auto& type : model->types)
        types->addItem(listrows::Shown(type.name));
    // Adding to an empty combo box selects its first item; this undoes that, so no sensor counts
    // as chosen until one is picked.
    types->setCurrentIndex(-1);
}

// Turns an answer into control updates. The code is the one the request was sent with and tells
// DecodeAnswer how to read the frame; the context adds what only the window knows.
void frmMain::ApplyDecoded(const ByteArray& frame, int32_t code) {
    decode::Context context;
    context.modelRow = ModelRow();
    context.sensorRows = List("Array_type_CH1")->count();
    if (code == buttons::kCommResetCode)
        context.resetCode = devicecodes::Reset(platform_.settings).value;
    for (const auto& u : decode::DecodeAnswer(frame, code, context)) {
        switch (u.kind) {
        case decode::Update::Kind::SetText:
            if (QLineEdit* box = Box(u.control)) {
                box->setText(QString::fromStdString(u.text));
                if (!u.fault.empty())
                    marks_.MarkValue(box, QString::fromStdString(u.fault));
            } else if (QComboBox* list = List(u.control))
                list->setEditText(QString::fromStdString(u.text));
            break;
        case decode::Update::Kind::SelectRow:
            // Only the upper bound is tested: with 5 rows, row 5 is ignored, while -1 passes and
            // clears the choice.
            if (QComboBox* list = List(u.control); list && u.row < list->count())
                list->setCurrentIndex(u.row);
            break;
        case decode::Update::Kind::Message:
            MsgBox(u.text);
            break;
        }
    }
}

// Moves a choice of the 43000 row to 9600. A second call finds the 9600 row and changes nothing,
// so a change signal leading back here cannot loop.
void frmMain::GuardBaudList() {
    if (List("bt")->currentIndex() == lists::kBaudRow43000)
        List("bt")->setCurrentIndex(lists::kBaudRow9600);
}
