#include "CashRegisterSelection.h"

#include "CashRegister.h"
#include "Config.h"
#include "DataSync.h"
#include "Navigation.h"
#include "ORCRealmConfig.h"
#include "RegisterDataSync.h"
#include "SalesPerson.h"
#include "SettingsPage.h"
#include "ToolsDialogs.h"

#include <QUrl>

CashRegisterListModel::CashRegisterListModel(std::vector<std::shared_ptr<CashRegister>> rows, QObject* parent)
    : QAbstractListModel(parent), rows_(std::move(rows))
{
}

int CashRegisterListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant CashRegisterListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    if (!row) return {};
    switch (role) {
    case CodeRole: return row->Code;
    case NameRole: return row->Name;
    case CurrentRole: return row->IsSelect;
    default: return {};
    }
}

QHash<int, QByteArray> CashRegisterListModel::roleNames() const
{
    return {{CodeRole, "code"}, {NameRole, "name"}, {CurrentRole, "current"}};
}

CashRegisterSelection::CashRegisterSelection(std::vector<std::shared_ptr<CashRegister>> CashRegisters, QObject* parent)
    : BaseViewModel(parent), list_(std::move(CashRegisters))
{
}

void CashRegisterSelection::pick(int index)
{
    if (answered_ || index < 0 || index >= list_.rowCount()) return;
    answered_ = true;
    chosen_ = list_.Rows()[static_cast<std::size_t>(index)];
    Q_EMIT onResult(ResultCashRegisterEventArgs{chosen_});
}

void CashRegisterSelection::close()
{
    if (answered_) return;
    answered_ = true;
    Q_EMIT onResult(std::nullopt);
}

namespace {

bool FreeOrOurs(const CashRegister& cashRegister)
{
    return cashRegister.deviceId.isEmpty() || cashRegister.deviceId == Config::UniqueDeviceId;
}

// Everybody signed out: the main page's sign-out at the register now selected, and a salesperson
// still marked at the register left behind (GetConnectedSalesPerson would find them again when
// that register is chosen once more).
void SignEverybodyOut(INavigation& navigation)
{
    navigation.Disconect();
    auto db = ORCRealmConfig::realm();
    const auto marked = db->All<SalesPerson>().Where(Store::Field(&SalesPerson::IsSelected) == true).ToList();
    if (marked.empty()) return;
    db->Write([&] {
        for (const auto& person : marked) person->IsSelected = false;
    });
}

QCoro::Task<void> Bind(std::shared_ptr<CashRegister> chosen, INavigation& navigation)
{
    if (!FreeOrOurs(*chosen)) co_return;
    // The synchronisation after the choice hashes the downloaded sign-in codes with it.
    co_await SalesPerson::LoadSignInSecret();
    const QString id = chosen->Id;
    // Without a progress dialog of its own: a refusal goes to the synchronisation log only.
    if (!co_await CashRegisterSync::PatchCashRegisterDeviceId(id)) co_return;
    auto db = ORCRealmConfig::realm();
    const auto stored = db->Find<CashRegister>(id);
    if (!stored) co_return;
    CashRegister::Select(stored);
    navigation.ShowNavigation();
    SignEverybodyOut(navigation);
    co_await DataSync::UpdateAll();
}

} // namespace

namespace RegisterSelection {

QCoro::Task<std::shared_ptr<CashRegister>> ShowCashRegisterSelection(
    std::vector<std::shared_ptr<CashRegister>> cashRegisters)
{
    const auto host = Tools::DialogHost();
    if (!host) co_return std::shared_ptr<CashRegister>();
    auto vm = std::make_shared<CashRegisterSelection>(std::move(cashRegisters));
    ContentDialogRequest request{QUrl(QStringLiteral("qrc:/Till/Register/CashRegisterSelection.qml")),
                                 ContentDialogTypes::list, vm};
    const ContentDialogResult result = co_await host->ShowContentDialog(std::move(request));
    if (result != ContentDialogResult::Primary) co_return std::shared_ptr<CashRegister>();
    co_return vm->Chosen();
}

QCoro::Task<void> ChooseCashRegister(INavigation& navigation)
{
    // A register whose server is too old is not worked with: the gate unselects it and says why.
    // That is a change of register too: it ends with nobody signed in, on the settings page.
    if (!co_await SettingsPage::VerifyBCServerVersion(navigation)) {
        SignEverybodyOut(navigation);
        navigation.DisplaySettingsPage();
        co_return;
    }
    auto offered = CashRegister::GetCashRegisterList();
    const std::shared_ptr<CashRegister> chosen = co_await ShowCashRegisterSelection(std::move(offered));
    if (!chosen) co_return;
    // The service-to-service token is asked again for the register's exchanges.
    Config::S2SToken.clear();
    Tools::DisplaySync(Tools::Syncing, QString());
    std::exception_ptr failure;
    try {
        co_await Bind(chosen, navigation);
    } catch (...) {
        failure = std::current_exception();
    }
    Tools::HideSync();
    if (failure) std::rethrow_exception(failure);
}

} // namespace RegisterSelection
