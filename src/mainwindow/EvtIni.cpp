/*
 * Loads the EVT.ini test settings into the shared EvtTestSet and EvtTest records. kKeys lists
 * every key in load order with its section, its fallback text and the field it fills. The type of
 * that field decides whether the text is stored as an integer, a 0/1 flag or a fixed-size text.
 * EvtIniTexts collects one text per key, and StoreEvtIniTexts stores them in table order, stopping
 * at the first text that should be a number but is not; the fields after it keep their values.
 * loadBytes runs that store under both records' locks, then updates the barcode radio group and
 * the T1 box when the load got past their keys.
 */
#include "mainwindow/EvtIni.h"

#include "mainwindow/MainFormControls.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <QFileInfo>

#include <algorithm>
#include <type_traits>

namespace qv::mainwindow {
namespace {

// The main window's controls the load writes.
constexpr Control kRadioGroupBarcodeSelect = ctl::RadioGroupBarcodeSelect;
// The T1 box is filled from the file only while it is empty.
constexpr Control kEditEVTT1 = ctl::EditEVTT1;
constexpr Control kStatusBarView = ctl::StatusBarView;
// Panel 2 of the status bar shows the load's stop message.
constexpr int kMessagePanel = 2;

// A value longer than this is cut in the status bar; the rest is of no help there.
constexpr int kShownValueLength = 40;

using S = EvtTestSet;
using T = EvtTest;

// The order matters. The store walks the table from the top and stops at the first bad number, and
// loadBytes compares the count stored with the positions of BarcodeModeENG and T1. The fallbacks
// are texts parsed like file values, so a missing BarcodeMode stores -1. LogRecordCnt is read from
// [Check] but fills the set record.
const EvtIniKey kKeys[] = {
    {"Set", "TestRepeatCnt", "0", &S::TestRepeatCnt},
    {"Set", "DevTestNumber", "0", &S::DevTestNumber},
    {"Set", "EraseMCUIntTCCWrite", "0", &S::EraseMCUIntTCCWrite},
    {"Set", "EraseMCUIntEEPWrite", "0", &S::EraseMCUIntEEPWrite},
    {"Set", "EEPEraseWrite", "0", &S::EEPEraseWrite},
    {"Set", "BarcodeWrite", "0", &S::BarcodeWrite},
    {"Set", "BarcodeMode", "-1", &S::BarcodeMode},
    {"Set", "BarcodeModeENG", "-1", &S::BarcodeModeENG},
    {"Set", "RTCWrite", "0", &S::RTCWrite},
    {"Set", "ShippingModeWrite", "0", &S::ShippingModeWrite},
    {"Set", "SleepModeWrite", "0", &S::SleepModeWrite},
    {"Set", "Sleep_or_DeepSleepStatusWrite", "-1", &S::Sleep_or_DeepSleepStatusWrite},
    {"Set", "Sleep_or_DeepSleep_Status_AfterEndTest", "-1", &S::Sleep_or_DeepSleep_Status_AfterEndTest},
    {"Check", "RTCTest", "0", &T::RTCTest},
    {"Check", "BarcodeName", "0", &T::BarcodeName},
    {"Check", "ProjectName", "0", &T::ProjectName},
    {"Check", "FWVer", "0", &T::FWVer},
    {"Check", "RTCAccuracyRange", "0", &T::RTCAccuracyRange},
    {"Check", "DateTimeAccuracyRange", "0", &T::DateTimeAccuracyRange},
    {"Check", "DateTimeFirstToCheckRange", "65535", &T::DateTimeFirstToCheckRange},
    {"Check", "SOCMax", "0", &T::SOCMax},
    {"Check", "SOCMin", "0", &T::SOCMin},
    {"Check", "SOHMax", "0", &T::SOHMax},
    {"Check", "SOHMin", "0", &T::SOHMin},
    {"Check", "T1", "0", &T::T1},
    {"Check", "T2", "0", &T::T2},
    {"Check", "T1Range", "0", &T::T1Range},
    {"Check", "T2Range", "0", &T::T2Range},
    {"Check", "CellVoltMax", "0", &T::CellVoltMax},
    {"Check", "CellVoltMin", "0", &T::CellVoltMin},
    {"Check", "CellBalance", "0", &T::CellBalance},
    {"Check", "PackVoltMax", "0", &T::PackVoltMax},
    {"Check", "PackVoltMin", "0", &T::PackVoltMin},
    {"Check", "PackCurrentMax", "0", &T::PackCurrentMax},
    {"Check", "PackCurrentMin", "0", &T::PackCurrentMin},
    {"Check", "OVFlag", "0", &T::OVFlag},
    {"Check", "UVFlag", "0", &T::UVFlag},
    {"Check", "OCFlag", "0", &T::OCFlag},
    {"Check", "SCFlag", "0", &T::SCFlag},
    {"Check", "OTFlag", "0", &T::OTFlag},
    {"Check", "UTFlag", "0", &T::UTFlag},
    {"Check", "CycleCnt", "0", &T::CycleCnt},
    {"Check", "ShippingMode", "0", &T::ShippingMode},
    {"Check", "LogRecordCnt", "0", &S::LogRecordCnt},
};

// The record and the value type of a field.
template <typename M>
struct MemberOf;
// Splits a pointer to member into its record type and value type, so that one visit reaches the
// right record and picks how to parse.
template <typename R, typename V>
struct MemberOf<V R::*> {
  using Record = R;
  using Value = V;
};

// int32_t fields are integers and uint8_t fields are flags; any other field type is taken as text.
template <typename V>
constexpr EvtKind kindOf() {
  if constexpr (std::is_same_v<V, int32_t>) return EvtKind::Integer;
  if constexpr (std::is_same_v<V, uint8_t>) return EvtKind::Flag;
  return EvtKind::Text;
}

// EvtTest members are reached through the test record, and every other record type through the
// set.
template <typename R>
R& recordOf(EvtTest& test, EvtTestSet& set) {
  if constexpr (std::is_same_v<R, EvtTest>) {
    return test;
  } else {
    return set;
  }
}

// The position of a key in the table (the table holds it).
size_t keyIndex(const char* key) {
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    if (qstrcmp(kKeys[i].key, key) == 0) return i;
  }
  // An absent key yields the table size, which no stored count exceeds, so the control it guards
  // would never be set.
  return std::size(kKeys);
}

// Stores one value by its field's kind; false when a number was wanted and the text is none.
bool store(const EvtIniKey& key, const QByteArray& text, EvtTest& test, EvtTestSet& set) {
  // A text field is filled with NUL first, then takes at most size−1 bytes, so it always ends in
  // NUL. A 16-byte field keeps the first 15 characters of a longer text.
  return std::visit(
      [&](auto member) {
        using M = MemberOf<decltype(member)>;
        auto& field = recordOf<typename M::Record>(test, set).*member;
        using V = typename M::Value;
        if constexpr (kindOf<V>() == EvtKind::Text) {
          field.fill('\0');
          std::copy_n(text.constData(), std::min<size_t>(static_cast<size_t>(text.size()), field.size() - 1),
                      field.begin());
          return true;
        } else {
          const std::optional<int32_t> number = platform::profileInteger(text);
          if (!number) return false;
          if constexpr (kindOf<V>() == EvtKind::Flag) {
            // Any nonzero integer, negative ones too, is stored as 1.
            field = *number != 0 ? 1 : 0;
          } else {
            field = *number;
          }
          return true;
        }
      },
      key.field);
}

}  // namespace

EvtKind EvtIniKey::kind() const {
  return std::visit([](auto member) { return kindOf<typename MemberOf<decltype(member)>::Value>(); }, field);
}

// A text field holds one character fewer than its array, leaving room for the final NUL; number
// fields give 0.
int EvtIniKey::width() const {
  return std::visit(
      [](auto member) {
        using V = typename MemberOf<decltype(member)>::Value;
        if constexpr (kindOf<V>() == EvtKind::Text) {
          return static_cast<int>(std::tuple_size_v<V>) - 1;
        } else {
          return 0;
        }
      },
      field);
}

std::span<const EvtIniKey> EvtIniKeys() { return kKeys; }

// The value is quoted between doubled single quotes, after conversion through big5Text.
QString NotAnIntegerText(const QByteArray& value) {
  return QStringLiteral("''%1'' is not a valid integer value").arg(platform::big5Text(value));
}

// The message is cut the same way as in the cell-resistance load: at most 40 bytes of the value,
// with "..." added when it is longer.
QString EvtIniError::message() const {
  if (unreadable) return QStringLiteral("  EVT.ini cannot be read.");
  QByteArray shown = value.left(kShownValueLength);
  if (value.size() > kShownValueLength) shown += "...";
  return QStringLiteral("  EVT.ini [%1] %2 : ").arg(QString::fromLatin1(section), QString::fromLatin1(key)) +
         NotAnIntegerText(shown);
}

// One text per table entry, in table order. The entry's fallback is passed to each profile lookup.
std::vector<QByteArray> EvtIniTexts(QByteArrayView file) {
  std::vector<QByteArray> texts;
  texts.reserve(std::size(kKeys));
  const platform::Profile profile(file);
  for (const EvtIniKey& key : kKeys) texts.push_back(profile.value(key.section, key.key, key.fallback));
  return texts;
}

EvtIniStored StoreEvtIniTexts(std::span<const QByteArray> texts, EvtTest& test, EvtTestSet& set) {
  EvtIniStored stored;
  const size_t n = std::min(texts.size(), std::size(kKeys));
  for (; stored.keys < n; ++stored.keys) {
    const EvtIniKey& key = kKeys[stored.keys];
    const QByteArray& text = texts[stored.keys];
    if (!store(key, text, test, set)) {
      stored.error = EvtIniError{false, key.section, key.key, text};
      break;
    }
  }
  return stored;
}

QString EvtIniPath() { return platform::currentFolderFile(QString::fromLatin1(kEvtIniFile)); }

bool EvtIniExists() { return platform::fileExists(EvtIniPath()); }

namespace {

// Stores the file's bytes into the records and sets the controls that follow the keys the load got past.
std::optional<EvtIniError> loadBytes(QByteArrayView file, SharedRecords& records, Controls& controls) {
  const std::vector<QByteArray> texts = EvtIniTexts(file);
  EvtIniStored stored;
  int32_t barcodeModeEng = -1;
  int32_t t1 = 0;
  // The set's lock is taken first and the test's inside it. The values the controls need are
  // copied out before the locks are released.
  records.EVT_TEST_SET.with([&](EvtTestSet& set) {
    records.EVT_TEST.with([&](EvtTest& test) {
      stored = StoreEvtIniTexts(texts, test, set);
      t1 = test.T1;
    });
    barcodeModeEng = set.BarcodeModeENG;
  });

  // Outside the records' locks: the store takes its own.
  if (stored.keys > keyIndex("BarcodeModeENG")) {
    // Only 0 and 1 select a radio item; any other value, such as the fallback -1, sets index -1.
    controls.setItemIndex(kRadioGroupBarcodeSelect, barcodeModeEng == 0 || barcodeModeEng == 1 ? barcodeModeEng : -1);
  }
  // A T1 value already typed in the box is kept.
  if (stored.keys > keyIndex("T1") && controls.text(kEditEVTT1).isEmpty()) {
    controls.setText(kEditEVTT1, QString::number(t1));
  }
  return stored.error;
}

// A file that is there and cannot be read: nothing from it can be trusted to be the settings.
bool unreadable(const QString& path, const std::optional<QByteArray>& file) { return !file && QFileInfo::exists(path); }

void showStop(Controls& controls, const EvtIniError& error) {
  controls.setPanel(kStatusBarView, kMessagePanel, error.message());
}

}  // namespace

// A missing or unreadable file is still loaded as an empty view, so the records take the
// fallbacks. For an unreadable file, the unreadable error is returned in place of any parse error.
std::optional<EvtIniError> LoadEvtIni(SharedRecords& records, Controls& controls) {
  const QString path = EvtIniPath();
  const std::optional<QByteArray> file = platform::readProfileFile(path);
  const std::optional<EvtIniError> error =
      loadBytes(file ? QByteArrayView(*file) : QByteArrayView(), records, controls);
  if (unreadable(path, file)) return EvtIniError{true, {}, {}, {}};
  return error;
}

// At start-up an error is only shown in the status bar; the program goes on with whatever was
// stored.
void LoadEvtIniAtStartUp(SharedRecords& records, Controls& controls) {
  if (const std::optional<EvtIniError> error = LoadEvtIni(records, controls)) showStop(controls, *error);
}

// Unlike LoadEvtIni, this changes nothing when the file is missing and stores nothing when it
// cannot be read. It returns true only when every key was stored; after a bad number, the keys
// before it stay stored.
bool LoadEvtIniForRun(SharedRecords& records, Controls& controls) {
  const QString path = EvtIniPath();
  if (!platform::fileExists(path)) return false;
  const std::optional<QByteArray> file = platform::readProfileFile(path);
  if (unreadable(path, file)) {
    showStop(controls, EvtIniError{true, {}, {}, {}});
    return false;
  }
  if (const std::optional<EvtIniError> error =
          loadBytes(file ? QByteArrayView(*file) : QByteArrayView(), records, controls)) {
    showStop(controls, *error);
    return false;
  }
  return true;
}

}  // namespace qv::mainwindow
