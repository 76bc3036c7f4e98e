#pragma once
// Files written at once and files read whole.
//
// A file written at once is written whole or not at all: its bytes go to a new file beside it, are flushed to
// the disk, and only then take the file's name. Until that last step nothing at the name changes, so a full
// disk, a file size limit or any other failure leaves the earlier file as it was, byte for byte, and the caller
// gets the reason. Every step's result is checked, the flush to the disk included: a write that the kernel took
// into its cache is not yet a write.
//
// A file read whole is read only when it is a regular file: a named pipe, a device or a socket at the name would
// keep an open or a read waiting for a writer that never comes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace qv::platform {

// What a name that is already taken gets: replaced (a settings file), or kept, the write then failing (a log,
// a save or a report, which never replaces an earlier one).
enum class Existing { Replace, Keep };

struct FileWrite {
  bool ok = false;
  bool nameTaken = false;  // Existing::Keep and the name was taken: nothing was written
  QString error;           // the operator's words for what failed; empty when ok
};

// Writes the bytes as the whole file at path. A replaced file keeps its permissions; a new one gets the usual
// ones (0666 less the umask).
FileWrite writeWholeFile(const QString& path, QByteArrayView bytes, Existing existing = Existing::Replace);

struct FileRead {
  enum class State { Missing, NotRegular, Failed, TooLarge, Read };
  State state = State::Missing;
  QByteArray bytes;
  bool ok() const { return state == State::Read; }
};

// The whole file when a regular file of at most maxBytes is at path. The open never waits. A longer file fails
// as TooLarge, or, Longer::Cut, gives its first maxBytes.
enum class Longer { Fails, Cut };
FileRead readRegularFile(const QString& path, qint64 maxBytes, Longer longer = Longer::Fails);

// Who a file is at a moment: a file replaced, grown or touched since has another stamp.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  // Last modified long enough before the stamp was taken that a change within the same tick of the file system's
  // clock, which would keep the stamp, is over: only a settled stamp tells a changed file from the same one.
  bool settled = false;
  bool sameFile(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
           changedNs == o.changedNs;
  }
};
// The stamp of the regular file at path; nothing when there is none.
std::optional<FileStamp> regularFileStamp(const QString& path);

}  // namespace qv::platform
