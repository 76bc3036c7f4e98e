#include "mainwindow/CapacityTable.h"

#include "mainwindow/MainFormControls.h"
#include "platform/Checks.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

namespace qv::mainwindow {
namespace {

// No key or energy comes near this; a longer line is not a table line, and its length must not grow a text
// without bound.
constexpr int kMaxFieldLength = 255;

// Only the characters of a decimal number: the number reader of the boxes passes over blanks around a number,
// and a NUL or a blank outside ASCII beside the digits would otherwise leave a number standing.
bool isEnergy(const QByteArray& text) {
  const auto decimal = [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
  };
  long double v = 0;
  return std::all_of(text.begin(), text.end(), decimal) && parseDouble(QString::fromLatin1(text), &v) && v >= 0;
}

// The scan of one lookup, kept apart from the shared state until it ends.
struct LineReader {
  QByteArray keyText;
  QByteArray valueText;
  bool pastComma = false;
  bool overlong = false;

  void take(char c) {
    if (!pastComma && c == ',') {
      pastComma = true;
      return;
    }
    if (c == ',') return;
    QByteArray& field = pastComma ? valueText : keyText;
    if (field.size() >= kMaxFieldLength) {
      overlong = true;
      return;
    }
    field.append(c);
  }
  bool matches(const QByteArray& wanted, QByteArray* found) const {
    return !overlong && CsvKeyMatches(wanted, keyText, valueText, found) == 1;
  }
  void reset() { *this = LineReader{}; }
};

// What one scan of the table found for a key.
struct Scan {
  bool matched = false;
  QByteArray keyText;
  QByteArray valueText;
  QByteArray found;
  int32_t linesRead = 0;
};

std::atomic<uint64_t> g_tableReads{0};

Scan scanTable(QFile& file, const QByteArray& wanted) {
  g_tableReads.fetch_add(1, std::memory_order_relaxed);
  Scan scan;
  LineReader line;
  int lineNumber = 0;
  // The rest of the line cannot match (the header; a key that is no prefix of the wanted one; an overlong field):
  // it is passed over to its LF.
  bool hopeless = false;
  constexpr qint64 kChunk = 64 * 1024;
  QByteArray chunk(kChunk, Qt::Uninitialized);
  qint64 n = 0;
  while (!scan.matched && (n = file.read(chunk.data(), kChunk)) > 0) {
    for (qint64 i = 0; i < n; ++i) {
      if (hopeless) {
        const void* lf = std::memchr(chunk.constData() + i, '\n', static_cast<size_t>(n - i));
        if (lf == nullptr) break;
        i = static_cast<const char*>(lf) - chunk.constData();
      }
      const char c = chunk[i];
      if (c == ' ' || c == '\t' || c == '\r') continue;
      if (c == '\n') {
        ++scan.linesRead;
        if (lineNumber++ > 0 && !hopeless && line.matches(wanted, &scan.found)) {
          scan.matched = true;
          break;
        }
        line.reset();
        hopeless = false;
        continue;
      }
      if (lineNumber == 0) {
        hopeless = true;
        continue;
      }
      const bool inKey = !line.pastComma;
      line.take(c);
      const qsizetype k = line.keyText.size();
      if (line.overlong) {
        hopeless = true;
      } else if (inKey && !line.pastComma) {
        hopeless = k > wanted.size() || line.keyText[k - 1] != wanted[k - 1];
      } else if (inKey) {
        hopeless = k == 0;  // the comma after an empty key
      }
    }
  }
  // A last line without its LF is a line all the same.
  if (!scan.matched && lineNumber > 0 && !hopeless) scan.matched = line.matches(wanted, &scan.found);
  if (scan.matched) {
    scan.keyText = line.keyText;
    scan.valueText = line.valueText;
  }
  return scan;
}

// The scans of the table as it was when they were made, by key: a pack's key is looked up twice a cycle, every
// cycle, and a table of a hundred megabytes took seconds a scan. A table changed since is read again.
struct ScanCache {
  std::mutex mutex;
  QString path;
  platform::FileStamp stamp;
  std::map<QByteArray, Scan> scans;
};

ScanCache& scanCache() {
  static ScanCache cache;
  return cache;
}

constexpr size_t kMaxCachedKeys = 16;

Scan lookupScan(const QString& name, const QByteArray& wanted) {
  const QString path = QFileInfo(name).absoluteFilePath();
  const std::optional<platform::FileStamp> before = platform::regularFileStamp(path);
  ScanCache& cache = scanCache();
  if (before && before->settled) {
    const std::lock_guard lock(cache.mutex);
    if (cache.path == path && cache.stamp.sameFile(*before)) {
      if (const auto it = cache.scans.find(wanted); it != cache.scans.end()) return it->second;
    }
  }
  // Only a regular file is opened: a named pipe would keep the open waiting.
  QFile file(name);
  if (!before || !file.open(QIODevice::ReadOnly)) return {};
  const Scan scan = scanTable(file, wanted);
  file.close();
  const std::optional<platform::FileStamp> after = platform::regularFileStamp(path);
  if (before->settled && after && after->sameFile(*before)) {
    const std::lock_guard lock(cache.mutex);
    if (cache.path != path || !cache.stamp.sameFile(*before) || cache.scans.size() >= kMaxCachedKeys) {
      cache.scans.clear();
      cache.path = path;
      cache.stamp = *before;
    }
    cache.scans[wanted] = scan;
  }
  return scan;
}

int lookupInto(BatteryLookup& b, const QString& name, const QByteArray& wanted) {
  // A file read takes as long as the disk does: never while others wait for the exchange or the store.
  QV_CHECK(!platform::checks::holds(platform::checks::Lock::Exchange),
           "no file read of a table under the exchange lock");
  QV_CHECK(!platform::checks::holds(platform::checks::Lock::Store), "no file read of a table under the store's lock");
  const Scan scan = lookupScan(name, wanted);
  b.linesRead += scan.linesRead;
  b.keyText = scan.keyText;
  b.valueText = scan.valueText;
  b.foundValue = scan.found;
  return scan.matched ? 1 : 0;
}

}  // namespace

bool CapacityFileExists(const QString& name) { return QFileInfo(name).isFile(); }

uint64_t CapacityTableReads() { return g_tableReads.load(std::memory_order_relaxed); }

int LookupCsvValue(Guarded<BatteryLookup>& battery, const QString& name, const QByteArray& wantedKey) {
  return battery.with([&](BatteryLookup& b) { return lookupInto(b, name, wantedKey); });
}

int CsvKeyMatches(const QByteArray& wantedKey, const QByteArray& lineKey, const QByteArray& lineValue,
                  QByteArray* found) {
  if (lineKey.isEmpty() || wantedKey.isEmpty() || !wantedKey.startsWith(lineKey) || !isEnergy(lineValue)) return 0;
  *found = lineValue;
  return 1;
}

std::optional<QByteArray> LookupCapacity(Guarded<BatteryLookup>& battery, const QByteArray& key) {
  return battery.with([&](BatteryLookup& b) -> std::optional<QByteArray> {
    b = BatteryLookup{};
    b.filePresent = CapacityFileExists(QString::fromLatin1(kCapacityTableFile)) ? 1 : 0;
    if (b.filePresent != 1 || key.isEmpty()) return std::nullopt;
    b.keyFound = lookupInto(b, QString::fromLatin1(kCapacityTableFile), key);
    if (b.keyFound == 0) return std::nullopt;
    return b.foundValue;
  });
}

void LookupUrBatteryEnergy(Controls& controls, Guarded<BatteryLookup>& battery) {
  const QByteArray id = controls.text(ctl::EditFWID).toLatin1();
  if (id.isEmpty()) return;
  if (const auto energy = LookupCapacity(battery, id)) {
    controls.setText(ctl::Edit_UR96_Battery_Wh, QString::fromLatin1(*energy));
  }
}

std::optional<QString> TruncatedDecimal(long double value) {
  // Within (-2^63, 2^63) the conversion is defined; 2^63 itself is exact in long double.
  constexpr long double kLimit = 9223372036854775808.0L;
  if (!std::isfinite(value) || value <= -kLimit || value >= kLimit) return std::nullopt;
  return QString::number(static_cast<long long>(value));
}

void ShowEnergyShare(Controls& controls, Control box, long double share) {
  controls.setText(box, TruncatedDecimal(share).value_or(QString()));
}

// The constants are the double 0.01 as the formulas write it; the products are formed in long double, so
// that, say, 58 % of 50 Wh comes out as 29 and not as 28.999... truncated to 28.
void ShowUrSohEnergy(Controls& controls) {
  long double asoc = 0, wh = 0;
  if (!boxNumber(controls, ctl::Edit_UR96_Battery_Wh, &wh) || !boxNumber(controls, ctl::EditASOC, &asoc)) return;
  ShowEnergyShare(controls, ctl::Edit_UR96_SOH_Wh, asoc * 0.01 * wh);
}

void ShowUrSocEnergy(Controls& controls) {
  long double rsoc = 0, asoc = 0, wh = 0;
  if (!boxNumber(controls, ctl::Edit_UR96_Battery_Wh, &wh) || !boxNumber(controls, ctl::EditASOC, &asoc) ||
      !boxNumber(controls, ctl::EditRSOC, &rsoc))
    return;
  ShowEnergyShare(controls, ctl::Edit_UR96_SOC_Wh, rsoc * 0.01 * (asoc * 0.01 * wh));
}

}  // namespace qv::mainwindow
