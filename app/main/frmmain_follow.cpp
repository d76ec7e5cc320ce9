// Following the module after this window's own line writes: the station,
// rate, parity and stop bits written since its last restart are what it
// answers at once restarted, and the window offers to go there too.
#include <QLineEdit>

#include "app/main/frmmain.h"
#include "app/main/maintexts.h"
#include "app/parts/toolwindow.h"
#include "commission/settings.h"
#include "module/model.h"
#include "module/registers.h"

using mainwindow::Tr;

void frmMain::WriteTaken(const engine::Request& request) {
    if (request.address == reg::kRestart) {
        OfferToFollow(request);
        return;
    }
    // A reset puts the line back at once: what was written before is gone.
    if (request.address == reg::kCommReset) {
        lineWrites_ = {};
        return;
    }
    const int port = oComm->PortNo();
    LineWrites& w = lineWrites_;
    for (size_t i = 0; i < request.values.size(); ++i) {
        const auto address = static_cast<uint16_t>(request.address + i);
        const model::Setting* s = model::AtAddress(address);
        if (!s || !s->writable || !s->line)
            continue;
        // Written to another module, or over another line: what that one
        // will do at its restart is no guide to this one.
        if (w.port != port || w.rate != openLine_.rate || w.stopIndex != openLine_.stopIndex ||
            w.parityIndex != openLine_.parityIndex || w.station != request.station)
            w = {{}, port, openLine_.rate, openLine_.stopIndex, openLine_.parityIndex, request.station};
        w.values[address] = request.values[i];
    }
}

// The module takes the line settings written at its restart; the window
// follows only when the user says so, and only a module it knows of: the
// one restarted where those writes went.
void frmMain::OfferToFollow(const engine::Request& restart) {
    const LineWrites writes = std::move(lineWrites_);
    lineWrites_ = {};
    if (writes.values.empty() || writes.port != oComm->PortNo() || writes.rate != openLine_.rate ||
        writes.stopIndex != openLine_.stopIndex || writes.parityIndex != openLine_.parityIndex ||
        writes.station != restart.station)
        return;
    commission::Values planned;
    for (const auto& [address, value] : writes.values)
        planned[static_cast<size_t>(model::IndexOfKey(model::AtAddress(address)->key))] = value;
    std::string why;
    std::optional<commission::LineSettings> line = commission::LineOf(planned, why);
    // A line the user insisted on although this tool cannot open it.
    if (!line)
        return;
    const auto written = [&planned](model::Kind kind) {
        return planned[static_cast<size_t>(model::IndexOfKey(model::SettingOf(kind).key))].has_value();
    };
    if (!written(model::Kind::BaudRate))
        line->baud = openLine_.rate;
    if (!written(model::Kind::StopBits))
        line->stopIndex = openLine_.stopIndex;
    if (!written(model::Kind::Parity))
        line->parityIndex = openLine_.parityIndex;
    if (!written(model::Kind::Station))
        line->station = restart.station;
    const bool lineMoves = line->baud != openLine_.rate || line->stopIndex != openLine_.stopIndex ||
                           line->parityIndex != openLine_.parityIndex;
    if (!lineMoves && line->station == restart.station)
        return;
    const QString question =
        lineMoves
            ? Tr::tr("模块将在重启后使用 %1, 站 %2 — 跟随?")
                  .arg(QString::fromStdString(commission::LineText(line->baud, line->parityIndex, line->stopIndex)))
                  .arg(line->station)
            : Tr::tr("模块将在重启后使用站 %1 — 跟随?").arg(line->station);
    if (!platform_.boxes.Ask(question.toStdString(), AppTitle().toStdString()))
        return;
    Box("Slaveaddr")->setText(QString::number(line->station));
    if (lineMoves) {
        const std::string failed = ReopenPort(static_cast<int>(line->baud), line->stopIndex, line->parityIndex);
        if (!failed.empty())
            MsgBox(failed);
    }
}
