#pragma once
// Whether the network can be reached, behind an interface so that tests set it. The system
// one follows QNetworkInformation; where no backend reports anything the till counts itself
// online, as an exchange that then fails is reported by the exchange itself.

#include <QObject>

#include <memory>

class INetworkState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~INetworkState() override = default;
    // False only when the system reports no network at all. A shop network without a route to
    // the internet still counts: an on-premises service may be on it.
    virtual bool InternetAvailable() const = 0;
Q_SIGNALS:
    void internetAvailableChanged(bool available);
};

namespace Platform {
// The context's network state, else the system's.
INetworkState& Network();
std::shared_ptr<INetworkState> SystemNetworkState();
} // namespace Platform
