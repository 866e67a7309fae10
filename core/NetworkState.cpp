/*
 * Answers whether the network is reachable from Qt's QNetworkInformation and passes its changes on
 * as a signal; a state registered in Services takes precedence over the shared system one.
 */
#include "NetworkState.h"

#include "Context.h"

#include <QNetworkInformation>

namespace {

class SystemNetworkStateImpl : public INetworkState {
public:
    SystemNetworkStateImpl()
    {
        // Until a backend is loaded instance() is null, leaving nothing to connect to.
        if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
        if (auto* info = QNetworkInformation::instance())
            connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability) {
                // Emitted on each reachability change, so a move from Local to Online sends true
                // again.
                Q_EMIT internetAvailableChanged(InternetAvailable());
            });
    }
    bool InternetAvailable() const override
    {
        const auto* info = QNetworkInformation::instance();
        return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
    }
};

} // namespace

namespace Platform {

std::shared_ptr<INetworkState> SystemNetworkState()
{
    static const auto state = std::make_shared<SystemNetworkStateImpl>();
    return state;
}

INetworkState& Network()
{
    if (auto state = Services::Find<INetworkState>()) return *state;
    return *SystemNetworkState();
}

} // namespace Platform
