#pragma once
// The printer section of the settings page: how receipts are printed (the receipt printer or
// the print dialog) and which receipt printer the till uses. A search asks the printer picker
// for a printer's address (its device URI), checks it, claims and enables the printer once,
// stores its address in the preferences and releases it again; printing claims it when it prints.
// The printer found stays in ConfigPrinting for the rest of the run.

#include "BaseViewModel.h"
#include "PosPrinter.h"
#include "SettingsCollaborators.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class SettingsPrinterVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page")
    Q_PROPERTY(bool thermalPrinter READ ThermalPrinter NOTIFY printingChanged)
    Q_PROPERTY(QString currentTicketPrinter READ CurrentTicketPrinter NOTIFY printerChanged)
    Q_PROPERTY(bool busy READ Busy NOTIFY busyChanged)
public:
    static inline const QString NoPrinter = QStringLiteral("Aucune imprimante associée");
    static inline const QString PrinterPrefix = QStringLiteral("Imprimante ticket : ");
    static inline const QString PairingFailed = QStringLiteral(
        "Impossible d'appairer l'imprimante. Veuillez vérifier que le matériel utilisé est bien une imprimante POS "
        "connectée sur le réseau de votre ordinateur ou en Bluetooth.");
    static inline const QString PairingFailedTitle = QStringLiteral("Impossible d'appairer l'imprimante");

    explicit SettingsPrinterVM(const SettingsCollaborators& with, QObject* parent = nullptr);

    bool ThermalPrinter() const { return thermal_; }
    QString CurrentTicketPrinter() const { return current_; }
    bool Busy() const { return busy_; }

    // The name a printer is shown with: its host and port, or its device path.
    static QString PrinterName(const PosPrinterDevice& device);

    // LoadPrintSettings: the way of printing checked (and stored), the printer shown.
    QCoro::Task<void> LoadPrintSettings();
    // FindPrinter_Click.
    Q_INVOKABLE void findPrinter();
    QCoro::Task<void> FindPrinter_Click();
    // rdb_Checked: "ThermalPrinter" or "InkPrinter".
    Q_INVOKABLE void choosePrinting(const QString& tag);
    // Disposes of the claim, then of the printer, and forgets both.
    static void ReleaseAllPrinters();

Q_SIGNALS:
    void printingChanged();
    void printerChanged();
    void busyChanged();

private:
    // The common ending of the load and of the search: the printer claimed, enabled, stored and
    // released, or "Aucune imprimante associée".
    QCoro::Task<void> UsePrinter(std::shared_ptr<PosPrinter> printer);
    QCoro::Task<void> ClaimAndEnable_Click();
    void SetCurrent(const QString& text);
    void SetBusy(bool busy);

    SettingsCollaborators with_;
    bool thermal_ = false;
    QString current_ = NoPrinter;
    bool busy_ = false;
};

// The window's printer picker: a dialog that lists the receipt printers connected to this
// computer (USB and serial ones) and takes the address of a network printer.
class PrinterPickerVM : public BaseViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the printer search")
    Q_PROPERTY(QStringList devices READ Devices CONSTANT)
    Q_PROPERTY(QString networkAddress READ NetworkAddress WRITE SetNetworkAddress NOTIFY networkAddressChanged)
public:
    // `devices`: the device URIs found.
    explicit PrinterPickerVM(QStringList devices, QObject* parent = nullptr);
    QStringList Devices() const { return devices_; }
    QString NetworkAddress() const { return address_; }
    void SetNetworkAddress(const QString& address);
    // A row of the list, or the network address typed ("host" or "host:port").
    Q_INVOKABLE void pick(int index);
    Q_INVOKABLE void pickNetwork();
    std::optional<QString> Chosen() const { return chosen_; }

    // The printer devices of this computer as device URIs: USB printers and serial ports
    // (USB adapters, Bluetooth links, the stable by-id names), under `devRoot` ("/dev").
    static QStringList FindDevices(const QString& devRoot = QStringLiteral("/dev"));
    // The device URI of a typed network address: "tcp://host:port" (port 9100 when none).
    static QString NetworkUri(const QString& address);

Q_SIGNALS:
    void networkAddressChanged();

private:
    QStringList devices_;
    QString address_;
    std::optional<QString> chosen_;
};

class DialogPrinterPicker : public IPrinterPicker {
public:
    QCoro::Task<std::optional<QString>> PickPrinter() override;
};
