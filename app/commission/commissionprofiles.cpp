// The commissioning window's profiles: the module read saved as one, and
// one opened to compare and apply.
#include <QLabel>

#include "app/commission/commissiondialog.h"
#include "app/commission/commissiontexts.h"
#include "module/catalogue.h"

using namespace commissionwindow;

namespace {

QString ProfileFilter() { return Tr::tr("配置文件 (*.json);;所有文件 (*)"); }

// Why a profile was not taken, in the window's words.
QString ProblemText(const commission::ProfileProblem& problem) {
    using Kind = commission::ProfileProblem::Kind;
    const QString where = Q(problem.where);
    // There is no default case: None, and any value outside the list, falls through to the general
    // text after the switch.
    switch (problem.kind) {
    case Kind::Unreadable:
        return Tr::tr("不是可以读取的普通文件, 或文件过大");
    case Kind::NotJson:
        return Tr::tr("不是 JSON 文件");
    case Kind::NotAProfile:
        return Tr::tr("不是本软件的配置文件");
    case Kind::Version:
        return Tr::tr("配置文件的版本本软件不能读取");
    case Kind::UnknownModel:
        return Tr::tr("型号不是 TRM4820R、TRM4820P 或 TRM4820K");
    case Kind::NotEightChannels:
        return Tr::tr("%1 必须列出八个通道").arg(where);
    case Kind::BadValue:
        // A bad value has two explanations: a sensor type that does not belong to the model or
        // whose name and code disagree, and a value the module cannot store.
        return problem.refusal == model::Refusal::NotOfModel
                   ? Tr::tr("%1 的传感器类型不属于该型号, 或名称与代码不符").arg(where)
                   : Tr::tr("%1 的值模块无法保存").arg(where);
    case Kind::UnknownSetting:
        return Tr::tr("未知的设置 %1").arg(where);
    case Kind::None:
        break;
    }
    return Tr::tr("不是本软件的配置文件");
}

}  // namespace

void CommissionDialog::SaveProfile() {
    if (!module_)
        return;
    const std::string path = ChooseFile(Tr::tr("保存配置"), ProfileFilter(), true);
    if (path.empty())
        return;
    commission::Profile profile;
    // Without a chosen model the profile's model stays empty, and LoadProfile() then shows the
    // path alone.
    if (const catalogue::Model* model = catalogue::ModelAt(line_.modelRow ? line_.modelRow() : -1))
        profile.model = model->name;
    // These are the values as last read, including offsets that a calibration has since written
    // and read back.
    profile.values = module_->state.values;
    std::string why;
    if (!commission::SaveProfile(path, profile, why)) {
        Tell(Tr::tr("无法保存配置 %1").arg(Q(path)));
        return;
    }
    SetStatus(Tr::tr("配置已保存到 %1").arg(Q(path)));
}

void CommissionDialog::LoadProfile() {
    const std::string path = ChooseFile(Tr::tr("打开配置"), ProfileFilter(), false);
    if (path.empty())
        return;
    std::string why;
    commission::ProfileProblem problem;
    // The failure reaches the user through problem, which ProblemText() puts into the window's
    // language; why is not shown.
    auto profile = commission::LoadProfile(path, why, &problem);
    if (!profile) {
        // The profile shown before stays.
        Tell(Tr::tr("无法打开配置 %1: %2").arg(Q(path), ProblemText(problem)));
        return;
    }
    // Replaced only once loading has succeeded, so profile_ and profilePath_ change together.
    profile_ = std::move(profile);
    profilePath_ = path;
    profileLabel_->setText(profile_->model.empty() ? Tr::tr("配置: %1").arg(Q(path))
                                                   : Tr::tr("配置: %1  (%2)").arg(Q(path), Q(profile_->model)));
    // A profile's model names the sensor types when the main window has none chosen.
    ShowModule();
    // The differences are marked after both columns are filled, since they compare the module's
    // values with the new profile's.
    ShowProfile();
    MarkDifferences();
    SetStatus(Tr::tr("已打开配置 %1").arg(Q(path)));
    // The apply button depends on profile_ being set, so the first profile opened is what can
    // enable it.
    RefreshLine();
}
