#pragma once
// The till's cash drawer. The serial drawer opens when it receives one zero byte on its line.

#include <QString>

#include <memory>

namespace Kestrani::CaisseAP {
class SerialPort;
}

class CashDrawer {
public:
    virtual ~CashDrawer() = default;
    virtual void OpenDrawer() = 0;
};

class CashDrawerSerial : public CashDrawer {
public:
    explicit CashDrawerSerial(QString portName);
    ~CashDrawerSerial() override;

    // Opens the port, writes the zero byte and closes the port again. Never fails: a drawer
    // that cannot be reached is left shut, and the port is closed whatever happened.
    void OpenDrawer() override;

    // Opens PortName (a device path under /dev) at 9600 baud, 8N1, and discards waiting input.
    void OpenConnection();
    void SendDataToOpenDrawer();
    void CloseConnection();

    const QString PortName;

private:
    std::unique_ptr<Kestrani::CaisseAP::SerialPort> Port;
};
