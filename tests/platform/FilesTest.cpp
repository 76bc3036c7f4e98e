// Files written at once, over a real file system with a file size limit standing in for a full disk, and files
// read whole, with a named pipe among them.

#include "platform/Files.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace qv::platform {
namespace {

// A file that cannot be opened reads as the marker "<missing>", so it never equals the expected
// contents, not even an empty file.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden files are listed too, so any temporary file a write leaves behind shows up as an extra
// name next to the real one.
QStringList entries(const QTemporaryDir& dir) {
  return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TEST(WholeFile, ReplacesOrCreatesAndKeepsTheFilesPermissions) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("a.ini");
  ASSERT_TRUE(writeWholeFile(path, "first").ok);
  EXPECT_EQ(bytesOf(path), "first");
  // The mode is set by hand to 0640 so the next write can show it keeps a mode that the first
  // write did not choose.
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  const FileWrite second = writeWholeFile(path, "second");
  EXPECT_TRUE(second.ok) << second.error.toStdString();
  EXPECT_TRUE(second.error.isEmpty());
  EXPECT_EQ(bytesOf(path), "second");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits from st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(writeWholeFile(path, "").ok) << "an empty file is a file";
  EXPECT_EQ(bytesOf(path), "");
  EXPECT_EQ(entries(dir), QStringList{"a.ini"});
}

TEST(WholeFile, KeepNeverReplacesAnEarlierFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("report.txt");
  ASSERT_TRUE(writeWholeFile(path, "earlier", Existing::Keep).ok);
  const FileWrite again = writeWholeFile(path, "later", Existing::Keep);
  // With Keep, an existing name makes the write fail: ok is false, nameTaken is true, and error
  // carries a reason.
  EXPECT_FALSE(again.ok);
  EXPECT_TRUE(again.nameTaken);
  EXPECT_FALSE(again.error.isEmpty());
  EXPECT_EQ(bytesOf(path), "earlier");
  EXPECT_EQ(entries(dir), QStringList{"report.txt"});
}

// Every way a write can fail: the earlier file stays byte for byte, the caller learns why, nothing is left over.
TEST(WholeFile, AFailedWriteKeepsTheEarlierFileAndSaysWhy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("EVT.ini");
  const QByteArray earlier = "[Set]\r\nBarcodeModeENG=0\r\n";
  ASSERT_TRUE(writeWholeFile(path, earlier).ok);
  // At 4096 bytes, the contents are larger than every size limit in the cases below, so each of
  // those writes runs out of room.
  const QByteArray longer(4096, 'x');
  struct Case {
    const char* what;
    rlim_t limit;
    QString path;
    QByteArray bytes;
  };
  // Limits of 0, 100 and 4 bytes make the write fail at its first block, partway through, or on a
  // short file; the unlimited cases fail on the path instead.
  const Case cases[] = {
      {"a full disk, the first block", 0, path, longer},
      {"a full disk, past the first bytes", 100, path, longer},
      {"a full disk, a short file", 4, path, "[Set]\r\n"},
      {"no such folder", RLIM_INFINITY, dir.filePath("none/EVT.ini"), "x"},
      {"a folder at the name", RLIM_INFINITY, dir.path(), "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileWrite result;
    {
      // The limit is lifted when this scope ends, before the contents are read back and the folder
      // is listed.
      test::ScopedFileSizeLimit full(c.limit);
      ASSERT_TRUE(full.active());
      result = writeWholeFile(c.path, c.bytes);
    }
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    // Every case checks the earlier file at path, including the cases that write to another name,
    // which must not touch it.
    EXPECT_EQ(bytesOf(path), earlier);
    EXPECT_EQ(entries(dir), QStringList{"EVT.ini"});
  }
}

// A read that would wait for a writer forever is bounded here: after the bound the test writes to the pipe.
template <typename Read>
bool returnsWithoutAWriter(const QString& fifo, Read read) {
  // The read runs on its own thread, so a read that blocks on the pipe cannot stop the test; after
  // 20 seconds it counts as waiting.
  auto done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
  // Opening the pipe for writing releases a reader stuck waiting for a writer, so done.wait()
  // returns and the test can end.
  const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
  if (fd >= 0) ::close(fd);
  done.wait();
  return false;
}

TEST(RegularFileRead, ReadsOnlyRegularFilesAndNeverWaits) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fifo = dir.filePath("image.hex");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  FileRead fromPipe;
  EXPECT_TRUE(returnsWithoutAWriter(fifo, [&] { fromPipe = readRegularFile(fifo, 1024); }));
  EXPECT_EQ(fromPipe.state, FileRead::State::NotRegular);

  EXPECT_EQ(readRegularFile(dir.filePath("none"), 1024).state, FileRead::State::Missing);
  EXPECT_EQ(readRegularFile(dir.path(), 1024).state, FileRead::State::NotRegular);
  const QString file = dir.filePath("a.md5");
  ASSERT_TRUE(writeWholeFile(file, "0123456789").ok);
  EXPECT_EQ(readRegularFile(file, 10).bytes, "0123456789");
  // The file holds 10 bytes, so a limit of 10 reads it whole and a limit of 9 gives TooLarge: a
  // size equal to the limit is allowed.
  EXPECT_EQ(readRegularFile(file, 9).state, FileRead::State::TooLarge);
  // With Longer::Cut the same kind of limit gives the first 4 bytes and an ok result instead of
  // TooLarge.
  const FileRead cut = readRegularFile(file, 4, Longer::Cut);
  EXPECT_TRUE(cut.ok());
  EXPECT_EQ(cut.bytes, "0123");
}

TEST(RegularFileStamp, AChangedFileHasAnotherStamp) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("VM_CAP.CSV");
  // A missing path and a folder both give no stamp.
  EXPECT_FALSE(regularFileStamp(path));
  EXPECT_FALSE(regularFileStamp(dir.path()));
  ASSERT_TRUE(writeWholeFile(path, "a,1\n").ok);
  const std::optional<FileStamp> first = regularFileStamp(path);
  ASSERT_TRUE(first);
  ASSERT_TRUE(writeWholeFile(path, "b,2\n").ok);  // same size, a new file at the name
  const std::optional<FileStamp> second = regularFileStamp(path);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->sameFile(*first));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Only the modification time changes here, moved an hour back, and that alone gives a stamp that
  // differs and is settled.
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  f.close();
  const std::optional<FileStamp> old = regularFileStamp(path);
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->settled);
  EXPECT_FALSE(old->sameFile(*second));
}

}  // namespace
}  // namespace qv::platform
