#pragma once
// One till per user. The instance socket lives in the user's runtime folder (XDG_RUNTIME_DIR,
// which only its owner can enter), not in the shared temporary folder where another account
// could take its name first; and both ends check that the process at the other end runs as the
// same user before they act on it.

#include <QLocalServer>
#include <QObject>
#include <QString>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` is the socket's file name inside the runtime folder.
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);

    // The socket's full path.
    QString SocketPath() const { return path_; }
    // True when a till of this user already listens there; it has been asked to come to the front.
    bool HandOverToRunning();
    // Listens for the later starts of this user: each one emits activationRequested. False when
    // the socket cannot be made.
    bool Listen();

    // Whether the process at the other end of the connected local socket `descriptor` runs as
    // this process's user.
    static bool PeerIsThisUser(qintptr descriptor);

Q_SIGNALS:
    void activationRequested();

private:
    QString path_;
    QLocalServer server_;
};
