#pragma once
// Files and folders that only their owner may read: the local data folder holds customers'
// personal data, the sign-in hashes and the logs, so the folder is made 0700 and every file the
// till creates in it 0600. Files and folders of an earlier install are tightened when opened.
// Symbolic links are never followed: a link is neither tightened nor written through.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace PrivateFiles {

// Creates a missing folder with mode 0700 (its missing parents with the usual modes); an existing
// folder is left as it is. Answers false when it is not a folder at the end.
bool CreateFolder(const QString& path);

// The same, and an existing folder is tightened to 0700; when it had to be, so are the files
// directly in it (those an earlier install left open).
bool EnsureFolder(const QString& path);

// Makes an existing regular file 0600 (a link, a missing file or a folder is left alone).
void Restrict(const QString& path);

// Creates an empty file with mode 0600 when nothing is there, else tightens the file found.
// Answers false when the path is not a regular file at the end (a link, a folder, an error).
bool Prepare(const QString& path);

// Prepare for an SQLite database: the main file, and the side files (-wal, -shm, -journal) of
// an earlier run are tightened. SQLite creates its side files with the main file's mode, so
// they are 0600 too.
bool PrepareDatabase(const QString& path);

// Opens `file` as QFile::open does, creating a missing file with mode 0600 and tightening an
// existing one first.
bool Open(QFile& file, QIODevice::OpenMode mode);

// Writes `bytes` as the file at `path`, mode 0600: into a new temporary file of the same
// folder, then renamed into place, so that a link or file under that name is replaced rather
// than written through and the file is either all new or as before. Answers false with the
// reason in `error` on failure; nothing is left behind then.
bool Replace(const QString& path, const QByteArray& bytes, QString& error);

// The longest file name (without its folder) the folder's file system takes, in bytes.
qsizetype MaxNameBytes(const QString& folder);

} // namespace PrivateFiles
