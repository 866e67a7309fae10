#include "SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <sys/socket.h>
#include <unistd.h>

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent)
{
    // Qt makes the runtime folder 0700 when it has to create it, and refuses one that others
    // can enter.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    path_ = QDir(folder).filePath(name);
}

bool SingleInstance::PeerIsThisUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
    return length == sizeof peer && peer.uid == ::getuid();
}

bool SingleInstance::HandOverToRunning()
{
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(300)) return false;
    // A socket of another user is no till of ours: nothing is sent to it.
    if (!PeerIsThisUser(socket.socketDescriptor())) return false;
    socket.write("activate");
    socket.waitForBytesWritten(300);
    return true;
}

bool SingleInstance::Listen()
{
    QLocalServer::removeServer(path_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path_)) return false;
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // What a second start writes is not read: the connection only brings the window forward.
        while (auto* socket = server_.nextPendingConnection()) {
            const bool fromThisUser = PeerIsThisUser(socket->socketDescriptor());
            socket->deleteLater();
            if (fromThisUser) Q_EMIT activationRequested();
        }
    });
    return true;
}
