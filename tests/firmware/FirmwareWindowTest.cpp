// The firmware window's image choice: the comparison block it adds to the memo, the verdict shown but not
// enforced, a cancelled dialog, and the way back to the main window.

#include "UpgradeRig.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace qv {
namespace {

using namespace firmware;

const QByteArray kImage = ":00000001FF\r\n";
const QString kDigest =
    QString::fromLatin1(QCryptographicHash::hash(kImage, QCryptographicHash::Md5).toHex().toUpper());

QStringList block(const QString& image, const QString& pattern, bool passed) {
  return {"==============================",
          "  FW Image: Checksum Compare.",
          "==============================",
          QString("MD5sum(Image): %1, strlen=%2").arg(image).arg(image.size()),
          QString("MD5sum(Pattern): %1, strlen=%2").arg(pattern).arg(pattern.size()),
          passed ? "SYS: Checksum......passed." : "SYS: Checksum......failed."};
}

TEST(FirmwareWindow, EachChoiceAddsItsComparisonUnderTheEarlierOnes) {
  test::UpgradeRig r;
  const struct {
    const char* name;
    std::optional<QByteArray> side;  // none: no side file
    QString pattern;
    bool passed;
  } cases[] = {
      {"the whole digest", kDigest.toLatin1(), kDigest, true},
      {"sixteen digits and more", kDigest.left(16).toLatin1() + "0000000000000000 firmware.hex",
       kDigest.left(16) + "0000000000000000", true},
      {"lower case", kDigest.toLower().toLatin1(), kDigest.toLower(), false},
      {"no side file", std::nullopt, "<none>", false},
  };
  QStringList expected;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString("image%1.hex").arg(++n);
    const QString path = r.writeFile(name, kImage);
    if (c.side) r.writeFile(QString("image%1.md5").arg(n), *c.side);
    r.choose(path);
    expected += block(kDigest, c.pattern, c.passed);
    EXPECT_EQ(r.memo(), expected);
    EXPECT_EQ(r.controls().text(ctl::editFirmwarePath), path);
    EXPECT_TRUE(r.controls().enabled(ctl::btnFirmwareUpgrade));  // the verdict is shown, not enforced
  }
  // No image and no side file: "<none>" on both sides is no agreement.
  r.choose(r.dir.filePath("gone.hex"));
  EXPECT_EQ(r.memo().mid(expected.size()), block("<none>", "<none>", false));
}

// The image is read on a worker, with the window's buttons off until its verdict, so the window keeps answering
// meanwhile: the worker's first change to the window (its first memo line, after the read) finds them off.
TEST(FirmwareWindow, TheImageIsReadAndHashedOnAWorkerWithTheButtonsOff) {
  test::UpgradeRig r;
  const QString path = r.writeFile("image.hex", kImage);
  struct Watch : Controls::Observer {
    Controls* controls = nullptr;
    std::thread::id chooser = std::this_thread::get_id();
    bool sawWorker = false;  // written on the store's (recursive) lock only
    std::vector<bool> enabled;
    void controlsChanged() override {
      controls->takeChanged();  // so that the next change is told too
      if (std::this_thread::get_id() == chooser || sawWorker) return;
      sawWorker = true;
      for (Control c : {ctl::btnFirmwareSelect, ctl::btnFirmwareUpgrade, ctl::btnGetBootloaderVersion,
                        ctl::SpdBtn_FirmwareUpgradeExit})
        enabled.push_back(controls->enabled(c));
    }
  } watch;
  watch.controls = &r.controls();
  r.controls().setObserver(&watch);
  r.window.ChooseImage(path);
  r.rig.services.workers.joinAll();
  r.controls().setObserver(nullptr);
  EXPECT_TRUE(watch.sawWorker);
  EXPECT_EQ(watch.enabled, std::vector<bool>(4, false));
  EXPECT_EQ(r.memo(), block(kDigest, "<none>", false));
  ASSERT_NE(r.window.image(), nullptr);
  EXPECT_EQ(r.window.image()->bytes, kImage);
  EXPECT_TRUE(r.controls().enabled(ctl::btnFirmwareUpgrade));
  EXPECT_TRUE(r.controls().enabled(ctl::SpdBtn_FirmwareUpgradeExit));
}

// A named pipe chosen as the image (or beside it as its digest) is no image: nothing waits for a writer, the
// buttons come back, and the program's end is not held by the read.
TEST(FirmwareWindow, ANamedPipeIsNoImageAndHoldsNothing) {
  test::UpgradeRig r;
  const QString path = r.dir.filePath("pipe.hex");
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(r.dir.filePath("pipe.md5")).constData(), 0600), 0);
  r.window.ChooseImage(path);
  // Bounded: a read waiting for a writer is let go by opening the pipe for writing, and the test fails.
  const bool done = test::waitFor([&] { return r.rig.services.workers.running("ReadImageThread") == 0; });
  if (!done) {
    for (const char* name : {"pipe.hex", "pipe.md5"}) {
      const int fd = ::open(QFile::encodeName(r.dir.filePath(name)).constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  }
  r.rig.services.workers.joinAll();
  EXPECT_TRUE(done);
  EXPECT_EQ(r.memo(), block("<none>", "<none>", false));
  EXPECT_TRUE(r.controls().enabled(ctl::btnFirmwareSelect));
  EXPECT_TRUE(r.controls().enabled(ctl::SpdBtn_FirmwareUpgradeExit));
}

TEST(FirmwareWindow, ACancelledChoiceChangesNothing) {
  test::UpgradeRig r;
  r.window.btnFirmwareSelectClick();  // no display: the dialog gives no file
  EXPECT_TRUE(r.memo().isEmpty());
  EXPECT_FALSE(r.controls().enabled(ctl::btnFirmwareUpgrade));
  EXPECT_EQ(r.window.image(), nullptr);
}

TEST(FirmwareWindow, ExitAndCloseGiveTheMainWindowBack) {
  for (const bool viaExit : {true, false}) {
    test::UpgradeRig r;
    r.controls().setVisible(mainwindow::ctl::FormMain, false);
    r.controls().setVisible(ctl::FormFWUpgrade, true);
    if (viaExit) {
      r.window.onEvent(ctl::SpdBtn_FirmwareUpgradeExit, UiEvent::Click);
    } else {
      r.window.onEvent(ctl::FormFWUpgrade, UiEvent::Close);
    }
    EXPECT_FALSE(r.controls().visible(ctl::FormFWUpgrade));
    EXPECT_TRUE(r.controls().visible(mainwindow::ctl::FormMain));
  }
}

}  // namespace
}  // namespace qv
