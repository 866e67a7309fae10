// The single-instance socket: where it lives and whom it listens to.
#include "SingleInstance.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(SingleInstance, TheSocketIsInTheUsersRuntimeFolderAndASecondStartHandsOver)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(runtime.isEmpty());
    // Only its owner can enter the folder, so no other account can take the socket's name.
    EXPECT_EQ(QFileInfo(runtime).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                                  | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    // The process id keeps this socket apart from those of other test runs on the same machine.
    const QString name = QStringLiteral("till-instance-test-%1").arg(::getpid());
    SingleInstance first(name);
    EXPECT_EQ(QFileInfo(first.SocketPath()).absolutePath(), QFileInfo(runtime).absoluteFilePath());
    // Nobody listens under this name yet, so there is no one to hand over to and this instance
    // goes on to Listen.
    EXPECT_FALSE(first.HandOverToRunning());
    ASSERT_TRUE(first.Listen());
    // The spy is in place before the second instance connects, so the signal cannot be missed.
    QSignalSpy activations(&first, &SingleInstance::activationRequested);

    SingleInstance second(name);
    EXPECT_TRUE(second.HandOverToRunning());
    // The signal may come only once the event loop has run, hence the wait.
    EXPECT_TRUE(WaitUntil([&] { return activations.count() == 1; }));
}

TEST(SingleInstance, OnlyAPeerOfTheSameUserCounts)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // This process made both ends of the pair, so the peer has its own user id.
    EXPECT_TRUE(SingleInstance::PeerIsThisUser(pair[0]));
    ::close(pair[0]);
    ::close(pair[1]);
    // A descriptor that is not open has no peer to ask about, and the answer is no.
    EXPECT_FALSE(SingleInstance::PeerIsThisUser(-1));

    // A connection made by another account (only root can play one here).
    if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    TempFolder folder;
    const QByteArray path = QFile::encodeName(folder.File(QStringLiteral("s")));
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.constData());
    // The socket file exists only after bind, so its mode is changed afterwards. The other account
    // needs write access to the socket and passage through the folder to connect.
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::chmod(path.constData(), 0777);
    ::chmod(QFile::encodeName(folder.Path()).constData(), 0755);
    // Listening starts before the fork, so the child can connect even if accept has not been
    // called yet.
    ASSERT_EQ(::listen(server, 1), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The user changes before connect, because the credentials the server reads are those held
        // at that moment. The child leaves by _exit to skip the cleanup inherited from the test
        // process; 2 means setuid failed, 3 connect.
        if (::setuid(65534) != 0) ::_exit(2);
        const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::_exit(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : 3);
    }
    const int accepted = ::accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_FALSE(SingleInstance::PeerIsThisUser(accepted));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(accepted);
    ::close(server);
}
