#include "PrivateFiles.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr mode_t kOwner = 0700;
constexpr mode_t kOthers = 077;

// Clears the group and other bits of the open file when it is a regular file; false otherwise.
bool TightenOpenFile(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if ((st.st_mode & kOthers) != 0 && ::fchmod(fd, st.st_mode & kOwner) != 0) return false;
    return true;
}

// The folder's status after creating it when missing; false when it is not a folder.
bool MakeFolder(const QByteArray& native, const QString& path, struct stat& st)
{
    if (::stat(native.constData(), &st) != 0) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (::mkdir(native.constData(), kFolderMode) != 0 && errno != EEXIST) return false;
        if (::stat(native.constData(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode);
}

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

namespace PrivateFiles {

bool CreateFolder(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && MakeFolder(QFile::encodeName(path), path, st);
}

bool EnsureFolder(const QString& path)
{
    if (path.isEmpty()) return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (!MakeFolder(native, path, st)) return false;
    if ((st.st_mode & kOthers) != 0 && ::chmod(native.constData(), st.st_mode & kOwner) == 0) {
        const QDir folder(path);
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
            Restrict(folder.filePath(name));
    }
    return true;
}

void Restrict(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    TightenOpenFile(fd);
    ::close(fd);
}

bool Prepare(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kFileMode);
    if (fd < 0) return false;
    const bool ok = TightenOpenFile(fd);
    ::close(fd);
    return ok;
}

bool PrepareDatabase(const QString& path)
{
    for (const char* side : {"-wal", "-shm", "-journal"}) Restrict(path + QLatin1String(side));
    return Prepare(path);
}

bool Open(QFile& file, QIODevice::OpenMode mode)
{
    Restrict(file.fileName());
    return file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool Replace(const QString& path, const QByteArray& bytes, QString& error)
{
    const QFileInfo info(path);
    QByteArray temporary = QFile::encodeName(QDir(info.absolutePath()).filePath(QStringLiteral(".partial-XXXXXX")));
    // mkostemp creates the file exclusively (never through a link) with mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = ErrnoText();
        return false;
    }
    const auto fail = [&] {
        error = ErrnoText();
        ::unlink(temporary.constData());
        return false;
    };
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int saved = n < 0 ? errno : EIO;
            ::close(fd);
            errno = saved;
            return fail();
        }
        written += n;
    }
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail();
    }
    if (::close(fd) != 0) return fail();
    // rename replaces whatever the name is, a link included, instead of following it.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) return fail();
    return true;
}

qsizetype MaxNameBytes(const QString& folder)
{
    const long max = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return max > 0 ? qsizetype(max) : qsizetype(NAME_MAX);
}

} // namespace PrivateFiles
