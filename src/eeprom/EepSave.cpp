/*
 * Builds the names and bytes of the EEPROM window's files and writes them. SafeFileName and
 * EepSaveName make the save folder's name, EepPageFileBytes turns a page's lines into file bytes,
 * and SaveEepromLog writes four such pages under one free stem. ProtectLogHeader and
 * CreateProtectLog start a protect log in a per-second UART_ folder and hand it back open for
 * appending. Both writers search numbered names up to kMaxNumber and write through
 * platform::writeWholeFile with Existing::Keep.
 */
#include "eeprom/EepSave.h"

#include "platform/Files.h"

#include <QDir>
#include <QFileInfo>

namespace qv::eeprom {

namespace {

// Longest name SafeFileName returns, counted in UTF-16 units as QString counts them.
constexpr int kMaxNameLength = 64;
// Both name searches stop here: a save tries the bare stem and then suffixes 1 to 999, a protect
// log tries numbers 1 to 999.
constexpr int kMaxNumber = 1000;
// File suffixes in the order of the pages array that SaveEepromLog takes, so kPages[i] names
// pages[i].
const char* const kPages[] = {"Header", "Protect", "LEAD", "LAST"};

// Stamp to the second, fixed width, so two saves in the same second get the same base and need the
// numbered search below.
QString stampText(const QDateTime& stamp) { return stamp.toString(QStringLiteral("yyyyMMdd_HHmmss")); }

}  // namespace

QString SafeFileName(const QString& name) {
  QString safe = name;
  // Each separator, control character and DEL becomes '_' one for one, so the length is unchanged
  // before the cut.
  for (QChar& c : safe) {
    if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7F) c = '_';
  }
  while (safe.contains(QStringLiteral(".."))) safe.replace(QStringLiteral(".."), QStringLiteral("_"));
  // The cut comes after the '..' pass, and a prefix of a name without '..' has none either; e.g.
  // "a...b" became "a_.b", since each pass takes pairs from the left.
  safe.truncate(kMaxNameLength);
  // A lone '.' is the only dot name the passes above can leave, and it would name the current
  // folder, so it becomes '_'.
  if (safe == ".") safe = QStringLiteral("_");
  return safe;
}

QString EepSaveName(const QString& firmwareId, const QString& firmwareVersion) {
  // An empty id gives the fixed name and skips SafeFileName; a set id with an empty version still
  // gives "EEP_<id>_V".
  if (firmwareId.isEmpty()) return QStringLiteral("EEP_NULL");
  return SafeFileName("EEP_" + firmwareId + "_V" + firmwareVersion);
}

QByteArray EepPageFileBytes(const QStringList& lines) {
  QByteArray bytes;
  // toLatin1 turns characters outside Latin-1 into '?'; every line, the last one too, ends in CR
  // LF.
  for (const QString& line : lines) bytes += line.toLatin1() + "\r\n";
  return bytes;
}

EepSaveResult SaveEepromLog(const QString& exeFolder, const QString& saveName, const QDateTime& stamp,
                            const std::array<QStringList, 4>& pages) {
  EepSaveResult result;
  // exeFolder is joined as it is, so it must end with a separator; the folder is set before any
  // failure, so the caller can show it either way.
  result.folder = exeFolder + "EEPROM_Log/" + saveName;
  if (!QDir().mkpath(result.folder)) {
    result.error = QStringLiteral("cannot make the folder");
    return result;
  }
  // The first stem none of whose four files is there yet.
  const QString base = saveName + "_" + stampText(stamp);
  QString stem;
  // If base is taken, the loop tries base_1, base_2 and so on, and stops at the first stem for
  // which none of the four page files exists; after 1000 candidates stem stays empty.
  for (int k = 0; k < kMaxNumber && stem.isEmpty(); ++k) {
    const QString candidate = k == 0 ? base : base + "_" + QString::number(k);
    bool free = true;
    for (const char* page : kPages)
      free = free && !QFileInfo::exists(result.folder + "/" + candidate + "_" + page + ".txt");
    if (free) stem = candidate;
  }
  if (stem.isEmpty()) {
    result.error = QStringLiteral("no free file name");
    return result;
  }
  QStringList written;
  for (size_t i = 0; i < pages.size(); ++i) {
    const QString path = result.folder + "/" + stem + "_" + kPages[i] + ".txt";
    const platform::FileWrite write =
        platform::writeWholeFile(path, EepPageFileBytes(pages[i]), platform::Existing::Keep);
    if (!write.ok) {
      // The files of this save written before the failing one are removed, so no partial set stays
      // under this stem.
      for (const QString& done : written) QFile::remove(done);
      result.error = "cannot write " + QFileInfo(path).fileName() + " (" + write.error + ")";
      return result;
    }
    written << path;
  }
  result.ok = true;
  return result;
}

QByteArray ProtectLogHeader() {
  // clang-format off
  static const char* const kColumns[] = {"Date",       "Time",        "Pack Current (mA)", "Pack Voltage (mV)",
                                         "SOC",        "T1(Deg.C)",   "Volt Diff",         "Cycle Count",
                                         "Ptt/Evt Flag", "Chg/Dsg",   "UT",                "OT",
                                         "SC",         "OC",          "UV",                "OV",
                                         "Event"};
  // clang-format on
  QByteArray line;
  // Every name, the last one included, is followed by ", ", so the line ends in ", " and CR LF.
  for (const char* c : kColumns) line += QByteArray(c) + ", ";
  return line + "\r\n";
}

std::unique_ptr<QFile> CreateProtectLog(const QString& exeFolder, const QDateTime& stamp, QString* error) {
  // *error is set only when the caller passed a pointer; the result is nullptr either way.
  const auto fail = [error](const QString& what) -> std::unique_ptr<QFile> {
    if (error != nullptr) *error = what;
    return nullptr;
  };
  // Folder and file share the run stamp, so logs started in different seconds go to different
  // folders.
  const QString run = "UART_" + stampText(stamp);
  const QString folder = exeFolder + run;
  if (!QDir().mkpath(folder)) return fail("cannot make the folder " + folder);
  for (int n = 1; n < kMaxNumber; ++n) {
    const QString path = folder + "/" + run + "_Protectlog_" + QString::number(n) + ".csv";
    if (QFileInfo::exists(path)) continue;
    // The header appears whole or not at all, and an earlier log is never replaced.
    const platform::FileWrite write = platform::writeWholeFile(path, ProtectLogHeader(), platform::Existing::Keep);
    // The name was taken between the exists check and the write, so the next number is tried
    // instead of failing.
    if (write.nameTaken) continue;
    if (!write.ok) return fail("cannot write " + path + " (" + write.error + ")");
    // Opened to append and unbuffered, so later lines land after the header and reach the file as
    // they are written.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
      return fail("cannot open " + path);
    return file;
  }
  return fail("no free file name in " + folder);
}

}  // namespace qv::eeprom
