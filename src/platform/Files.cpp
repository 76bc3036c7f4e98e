#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <time.h>
#include <unistd.h>

namespace qv::platform {
namespace {

QString reason(const char* step, int error) {
  return QString::fromLatin1(step) + QStringLiteral(": ") +
         QString::fromStdString(std::generic_category().message(error));
}

int closeChecked(int fd) {
  // Linux frees the descriptor whatever close returns; a repeated close could hit another thread's file.
  return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// The bytes written whole, a short write continued, an interrupted one repeated; 0 or the error.
int writeAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= n;
  }
  return 0;
}

// A name of its own beside the file, made with O_EXCL so no other file is opened in its place.
int createBeside(const QByteArray& path, QByteArray* temp) {
  static std::atomic<unsigned> counter{0};
  const qsizetype slash = path.lastIndexOf('/');
  const QByteArray folder = slash >= 0 ? path.left(slash + 1) : QByteArray();
  const QByteArray name = slash >= 0 ? path.mid(slash + 1) : path;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = folder + '.' + name.left(100) + '.' + QByteArray::number(::getpid()) + '.' +
            QByteArray::number(counter.fetch_add(1)) + ".part";
    const int fd = ::open(temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Moves the new file to its name; EEXIST when it must keep an earlier one.
int moveInto(const QByteArray& temp, const QByteArray& path, Existing existing) {
  if (existing == Existing::Replace) return ::rename(temp.constData(), path.constData()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a hard link refuses a taken name as well.
  if (::link(temp.constData(), path.constData()) != 0) return errno;
  ::unlink(temp.constData());
  return 0;
}

// The folder's entry for the file reaches the disk too; a folder that cannot be synced is no failure of the
// file, which is whole at its name already.
void syncFolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  const QByteArray folder = slash > 0 ? path.left(slash) : (slash == 0 ? QByteArray("/") : QByteArray("."));
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

}  // namespace

FileWrite writeWholeFile(const QString& path, QByteArrayView bytes, Existing existing) {
  FileWrite result;
  // A settings file reached through a symbolic link is replaced where it lies; the link stays.
  const QString resolved = QFileInfo(path).isSymLink() ? QFileInfo(path).canonicalFilePath() : QString();
  const QByteArray target = QFile::encodeName(resolved.isEmpty() ? path : resolved);
  if (target.isEmpty()) {
    result.error = reason("no file name", ENOENT);
    return result;
  }
  struct stat earlier {};
  const bool exists = ::stat(target.constData(), &earlier) == 0;
  if (exists && existing == Existing::Keep) {
    result.nameTaken = true;
    result.error = reason("file exists", EEXIST);
    return result;
  }
  if (exists && !S_ISREG(earlier.st_mode)) {
    result.error = QStringLiteral("not a regular file");
    return result;
  }

  QByteArray temp;
  const int fd = createBeside(target, &temp);
  if (fd < 0) {
    result.error = reason("create", errno);
    return result;
  }
  int error = writeAll(fd, bytes.data(), bytes.size());
  const char* step = "write";
  if (error == 0 && exists && ::fchmod(fd, earlier.st_mode & 07777) != 0) {
    error = errno;
    step = "permissions";
  }
  if (error == 0 && ::fsync(fd) != 0) {
    error = errno;
    step = "flush to disk";
  }
  const int closed = closeChecked(fd);
  if (error == 0 && closed != 0) {
    error = closed;
    step = "close";
  }
  if (error == 0) {
    error = moveInto(temp, target, existing);
    step = "rename";
    if (error == EEXIST) result.nameTaken = true;
  }
  if (error != 0) {
    ::unlink(temp.constData());
    result.error = reason(step, error);
    return result;
  }
  syncFolderOf(target);
  result.ok = true;
  return result;
}

FileRead readRegularFile(const QString& path, qint64 maxBytes, Longer longer) {
  FileRead result;
  const QByteArray name = QFile::encodeName(path);
  // O_NONBLOCK: the open of a named pipe returns at once instead of waiting for a writer.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.state = errno == ENOENT || errno == ENOTDIR ? FileRead::State::Missing : FileRead::State::Failed;
    return result;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.state = FileRead::State::Failed;
  } else if (!S_ISREG(st.st_mode)) {
    result.state = FileRead::State::NotRegular;
  } else if (st.st_size > maxBytes && longer == Longer::Fails) {
    result.state = FileRead::State::TooLarge;
  } else {
    result.state = FileRead::State::Read;
    // The file may grow or shrink while it is read: read to its end, never past the limit.
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(std::min<qint64>(st.st_size, maxBytes)) + 1);
    qsizetype have = 0;
    for (;;) {
      if (have == bytes.size()) {
        if (have > maxBytes) {
          result.state = FileRead::State::TooLarge;
          break;
        }
        bytes.resize(std::min<qsizetype>(have * 2 + 4096, static_cast<qsizetype>(maxBytes) + 1));
      }
      const ssize_t n = ::read(fd, bytes.data() + have, static_cast<size_t>(bytes.size() - have));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.state = FileRead::State::Failed;
        break;
      }
      if (n == 0) break;
      have += n;
    }
    if (result.state == FileRead::State::TooLarge && longer == Longer::Cut) result.state = FileRead::State::Read;
    if (result.state == FileRead::State::Read && have > maxBytes) {
      if (longer == Longer::Fails) result.state = FileRead::State::TooLarge;
      have = maxBytes;
    }
    if (result.state == FileRead::State::Read) {
      bytes.truncate(have);
      result.bytes = std::move(bytes);
    }
  }
  ::close(fd);
  return result;
}

std::optional<FileStamp> regularFileStamp(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileStamp stamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
                  nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  constexpr int64_t kSettledNs = 100'000'000;  // far above any file system's clock tick
  stamp.settled = nanoseconds(now) - stamp.modifiedNs >= kSettledNs;
  return stamp;
}

}  // namespace qv::platform
