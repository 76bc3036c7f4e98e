/*
 * Loads per-cell resistance values from an INI profile in the current folder into a guarded array
 * and into the cell-resistance edit boxes, and sets which of the three cell-resistance buttons are
 * enabled. ReadCellResistances reads the keys CellR1, CellR2 and so on under [Set] in order, and
 * stops at the first value that is not an integer. LoadCellResistanceIni keeps and shows only the
 * cells read before that stop, and reports the stop in the status bar. The click handlers empty
 * every box first, so the boxes past a stop stay empty.
 */
#include "mainwindow/CellResistance.h"

#include "mainwindow/EvtIni.h"
#include "mainwindow/MainFormControls.h"
#include "mainwindow/MainFormPages.h"
#include "platform/Ini.h"

#include <QFileInfo>

#include <cstdint>

namespace qv::mainwindow {
namespace {

constexpr Control kStatusBarView = ctl::StatusBarView;
// Panel 2 of the status bar carries both a load's stop message and the read and write texts.
constexpr int kMessagePanel = 2;
// disableButtons turns off all three buttons together; only the load click turns any of them back
// on.
constexpr Control kButtons[] = {ctl::BitBtnRCellmOmhAdjust, ctl::BitBtnCellRPrarmLoad, ctl::BitBtnWCellmOmhAdjust};

constexpr char kSection[] = "Set";
// A value longer than this is cut in the status bar; the rest is of no help there.
constexpr int kShownValueLength = 40;

// Cells are numbered from 1: keyOf(3) gives "CellR3", and values[0] is read from CellR1.
QByteArray keyOf(int cell) { return QByteArrayLiteral("CellR") + QByteArray::number(cell); }

void emptyBoxes(Controls& controls) {
  for (Control box : ctl::kCellResistanceEdits) controls.setText(box, QString());
}

void disableButtons(Controls& controls) {
  for (Control button : kButtons) controls.setEnabled(button, false);
}

}  // namespace

// An unreadable file is reported by name only. Otherwise the message names the file, the section
// and the key, and quotes the value cut to 40 bytes; a 50-byte value shows its first 40 bytes
// followed by "...".
QString CellResistanceError::message() const {
  if (unreadable) return QStringLiteral("  %1 cannot be read.").arg(QLatin1String(kCellResistanceIniFile));
  QByteArray shown = value.left(kShownValueLength);
  if (value.size() > kShownValueLength) shown += "...";
  return QStringLiteral("  %1 [%2] %3 : ")
             .arg(QLatin1String(kCellResistanceIniFile), QLatin1String(kSection), QString::fromLatin1(keyOf(cell))) +
         NotAnIntegerText(shown);
}

// load.cells is both the loop index and the count read. On a bad value it stays at that cell's
// index, so it counts only the values before the error. A missing key reads as "0".
CellResistanceLoad ReadCellResistances(QByteArrayView file) {
  CellResistanceLoad load;
  const platform::Profile profile(file);
  for (; load.cells < static_cast<int>(load.values.size()); ++load.cells) {
    const int cell = load.cells + 1;
    const QByteArray text = profile.value(kSection, keyOf(cell), "0");
    const std::optional<int32_t> number = platform::profileInteger(text);
    if (!number) {
      load.error = CellResistanceError{false, cell, text};
      break;
    }
    // Only the low 16 bits of the integer are kept, through uint16_t: 40000 is stored as -25536,
    // and 65536 as 0.
    load.values[static_cast<size_t>(load.cells)] = static_cast<int16_t>(static_cast<uint16_t>(*number));
  }
  return load;
}

QString CellResistanceIniPath() { return platform::currentFolderFile(QString::fromLatin1(kCellResistanceIniFile)); }

bool CellResistanceIniExists() { return platform::fileExists(CellResistanceIniPath()); }

// There are three cases. A readable file is parsed. A file that exists but cannot be read takes no
// cells and reports that it is unreadable. A missing file is parsed as empty bytes, so each cell
// falls back to 0 with no error. Returns true only when there is no error.
bool LoadCellResistanceIni(Controls& controls, Guarded<CellResistanceValues>& values) {
  const QString path = CellResistanceIniPath();
  const std::optional<QByteArray> file = platform::readProfileFile(path);
  CellResistanceLoad load;
  if (file) {
    load = ReadCellResistances(*file);
  } else if (QFileInfo::exists(path)) {
    // There, and not to be read: its values cannot be told from the defaults, so none are taken.
    load.error = CellResistanceError{true, 0, {}};
  } else {
    load = ReadCellResistances({});
  }
  // Only the first load.cells kept values are replaced; cells past a stop keep their earlier kept
  // values.
  values.with([&](CellResistanceValues& kept) {
    for (int i = 0; i < load.cells; ++i) kept[static_cast<size_t>(i)] = load.values[static_cast<size_t>(i)];
  });
  for (int i = 0; i < load.cells; ++i)
    controls.setText(ctl::kCellResistanceEdits[static_cast<size_t>(i)],
                     QString::number(load.values[static_cast<size_t>(i)]));
  if (load.error) controls.setPanel(kStatusBarView, kMessagePanel, load.error->message());
  return !load.error;
}

// The load button stays off for the whole load. The write button is turned on only after an
// error-free load of an existing file, and a missing file leaves every box empty.
void CellResistanceLoadClick(Controls& controls, Guarded<CellResistanceValues>& values) {
  controls.setEnabled(ctl::BitBtnCellRPrarmLoad, false);
  emptyBoxes(controls);
  if (CellResistanceIniExists() && LoadCellResistanceIni(controls, values))
    controls.setEnabled(ctl::BitBtnWCellmOmhAdjust, true);
  // A load that stopped gives the button back too, so a mended file can be loaded at once.
  controls.setEnabled(ctl::BitBtnCellRPrarmLoad, true);
}

// Nothing here turns any of the three buttons back on.
void CellResistanceReadClick(Controls& controls) {
  disableButtons(controls);
  controls.setPanel(kStatusBarView, kMessagePanel, QString::fromLatin1(kCellResistanceReadText));
  emptyBoxes(controls);
}

// Unlike the read click, this leaves the boxes' values standing.
void CellResistanceWriteClick(Controls& controls) {
  disableButtons(controls);
  controls.setPanel(kStatusBarView, kMessagePanel, QString::fromLatin1(kCellResistanceWriteText));
}

}  // namespace qv::mainwindow
