// The serial cash drawer on a pseudo-terminal: the zero byte, the line settings, the port closed.
#include "CashDrawer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace {

// A pseudo-terminal standing for the drawer's line. The test keeps both ends open, so that the
// line's settings survive the drawer closing the port.
class DrawerLine {
public:
    DrawerLine()
    {
        char name[256] = {};
        EXPECT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path = name;
    }
    ~DrawerLine()
    {
        ::close(master_);
        ::close(slave_);
    }
    // Everything the drawer wrote so far.
    std::string Received()
    {
        std::string bytes;
        pollfd fd = {master_, POLLIN, 0};
        while (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
            char buffer[64];
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<size_t>(n));
        }
        return bytes;
    }
    termios Settings() const
    {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }
    // Whether nobody else holds the port: the drawer takes an exclusive lock while it is open.
    bool PortFree() const
    {
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return free;
    }
    std::string path;

private:
    int master_ = -1;
    int slave_ = -1;
};

} // namespace

TEST(CashDrawerSerial, SendsOneZeroByteAt9600Baud8N1)
{
    DrawerLine line;
    CashDrawerSerial drawer(QString::fromStdString(line.path));
    drawer.OpenDrawer();
    EXPECT_EQ(line.Received(), std::string(1, '\0'));
    const termios t = line.Settings();
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u); // the zero byte goes out as it is
    EXPECT_TRUE(line.PortFree());
}

TEST(CashDrawerSerial, TwoOpeningsEachOpenWriteAndClose)
{
    DrawerLine line;
    CashDrawerSerial drawer(QString::fromStdString(line.path));
    drawer.OpenDrawer();
    EXPECT_TRUE(line.PortFree());
    drawer.OpenDrawer();
    EXPECT_EQ(line.Received(), std::string(2, '\0'));
    EXPECT_TRUE(line.PortFree());
}

TEST(CashDrawerSerial, PortsThatCannotBeUsedAreIgnoredSilently)
{
    for (const char* name : {"", "COM4", "/dev/no-such-drawer", "/dev/../tmp/drawer", "/dev/null"})
        EXPECT_NO_THROW(CashDrawerSerial(name).OpenDrawer()) << name;

    // A file that is not a serial line is never written to.
    const std::string file = "/dev/shm/till-drawer-test";
    if (int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600); fd >= 0) {
        ::close(fd);
        CashDrawerSerial(QString::fromStdString(file)).OpenDrawer();
        struct stat st {};
        ::stat(file.c_str(), &st);
        EXPECT_EQ(st.st_size, 0);
        ::unlink(file.c_str());
    }
}

TEST(CashDrawerSerial, HoldsThePortOnlyWhileOpen)
{
    DrawerLine line;
    CashDrawerSerial drawer(QString::fromStdString(line.path));
    drawer.OpenConnection();
    drawer.SendDataToOpenDrawer();
    EXPECT_FALSE(line.PortFree());
    drawer.CloseConnection();
    EXPECT_TRUE(line.PortFree());
    EXPECT_EQ(line.Received(), std::string(1, '\0'));
}
