/*
 * Stores the answers to the EEPROM header messages in a shared header record and writes that
 * record out as text lines. Each handler first checks the answer's ID range and index, then
 * changes the record under its lock. It marks the item answered with one bit per ID, or one bit
 * per part for the cell type and barcode. Some answers are also copied into the report record (the
 * cell type and the charge and discharge totals) or into the barcode buffer, where the diagnosis
 * report reads them. EepHeaderLines reads the bits back, so an item never answered prints Not read
 * instead of a zero.
 */
#include "eeprom/EepHeader.h"

#include "link/Bytes.h"
#include "link/PackMessages.h"

#include <algorithm>

namespace qv::eeprom {

namespace {

namespace msg = link::msg;
using link::be16;
using link::be32;

// Four bytes through be32, then taken as a signed count or value.
int32_t s32(const uint8_t* p) { return static_cast<int32_t>(be32(p)); }

QString dec(long long v) { return QString::number(v); }

// The bit of an item of index 0 in EepHeaderRecord::itemsAnswered; the callers pass IDs of the four sections.
uint64_t itemBit(uint16_t id) { return uint64_t{1} << (16 * ((id >> 8) - 0x61) + (id & 0x0F)); }

// Part 1 is bit 0 and part 4 is bit 3; the callers pass parts numbered from 1.
uint8_t partBit(uint16_t part) { return static_cast<uint8_t>(1u << (part - 1)); }

const QString kNotRead = QStringLiteral("Not read");

template <size_t N>
QString fieldString(const std::array<char, N>& field) {
  return QString::fromLatin1(link::fieldText(reinterpret_cast<const uint8_t*>(field.data()), N));
}

}  // namespace

void EepHeaderHandlers::HandleEepHeaderUnit(uint16_t id, uint16_t index, const uint8_t d[8]) {
  // Only index-0 answers inside the unit section's range pass. An ID in that range without a case
  // below returns before its bit is set.
  if (index != 0 || id < msg::kEepHeaderCount || id > msg::kEepHeaderUnitLast) return;
  header_.with([&](EepHeaderRecord& h) {
    switch (id) {
      case msg::kEepHeaderCount: h.byteCount = be16(d); break;
      case msg::kEepHeaderId:
        // Four characters; the fourth byte has 0x30 added, so a value from 0 to 9 becomes the
        // character '0' to '9'.
        h.id = {static_cast<char>(d[0]), static_cast<char>(d[1]), static_cast<char>(d[2]),
                static_cast<char>(d[3] + 0x30)};
        break;
      case msg::kEepCurrentUnit: h.currentUnit = d[0]; break;
      case msg::kEepVoltageUnit: h.voltageUnit = d[0]; break;
      case msg::kEepVoltageDiffUnit: h.voltageDiffUnit = d[0]; break;
      default: return;
    }
    // The bit is 16 for each section above 0x61 plus the ID's low four bits; for example, an ID
    // 0x6203 sets bit 19.
    h.itemsAnswered |= itemBit(id);
  });
}

void EepHeaderHandlers::HandleEepHeaderBattery(uint16_t id, uint16_t index, const uint8_t d[8]) {
  if (id == msg::kEepCellType) {
    // Two parts of eight bytes go to offsets 0 and 8, in both the header record and the report
    // record's cellType, which the report's label reads.
    if (index != 1 && index != 2) return;
    const size_t at = 8 * (index - 1u);
    header_.with([&](EepHeaderRecord& h) {
      std::copy_n(d, 8, h.cellType.begin() + at);
      h.cellTypePartsAnswered |= partBit(index);
    });
    state_.report.with([&](mainwindow::ReportRecord& r) { std::copy_n(d, 8, r.cellType.begin() + at); });
    return;
  }
  if (id == msg::kEepBarcode) {
    // Four parts of eight bytes fill the barcode buffer at 8 times (index minus 1); the header
    // record keeps only which parts came.
    if (index < 1 || index > 4) return;
    state_.records.CanBarcodeBuffer.with(
        [&](mainwindow::BarcodeField& b) { std::copy_n(d, 8, b.begin() + 8 * (index - 1u)); });
    header_.with([&](EepHeaderRecord& h) { h.barcodePartsAnswered |= partBit(index); });
    return;
  }
  // The other battery items need index 0 and an ID inside the section; the cell type and barcode
  // have been handled above, whatever their IDs.
  if (index != 0 || id < msg::kEepBatteryInfoFirst || id > msg::kEepBatteryInfoLast) return;
  header_.with([&](EepHeaderRecord& h) {
    switch (id) {
      case msg::kEepMaxVoltageDiff: h.maxVoltageDiff = be16(d); break;
      case msg::kEepWarrantyCycles: h.warrantyCycles = be16(d); break;
      case msg::kEepWarrantyCapacity: h.warrantyCapacityPercent = d[0]; break;
      case msg::kEepWarrantyMonths: h.warrantyMonths = d[0]; break;
      case msg::kEepCycleCount: h.cycleCount = be16(d); break;
      case msg::kEepTotalChargeCapacity: h.totalChargeCapacity = be32(d); break;
      default: return;
    }
    h.itemsAnswered |= itemBit(id);
  });
}

void EepHeaderHandlers::HandleEepHeaderEvents(uint16_t id, uint16_t index, const uint8_t d[8]) {
  if (index != 0 || id < msg::kEepEventTotalsFirst || id > msg::kEepEventTotalsLast) return;
  // The value is decoded once, outside the lock, and also used for the report record below.
  const uint16_t v = be16(d);
  header_.with([&](EepHeaderRecord& h) {
    // The table follows the order of the IDs from kEepEventTotalsFirst, so an ID's offset picks
    // its field: the first ID sets chargeStartTotal.
    uint16_t* const fields[] = {
        &h.chargeStartTotal,       &h.dischargeStartTotal, &h.sleepTotal,          &h.wakeUpTotal,
        &h.deepSleepTotal,         &h.resetTotal,          &h.protectReleaseTotal, &h.fscTotal,
        &h.storageTemperatureTotal};
    *fields[id - msg::kEepEventTotalsFirst] = v;
    h.itemsAnswered |= itemBit(id);
  });
  // The charge and discharge start totals are also written to the report record, where the
  // diagnosis report's event-count labels read them.
  if (id == msg::kEepChargeStartTotal) state_.report.with([&](mainwindow::ReportRecord& r) { r.chargeEventTotal = v; });
  if (id == msg::kEepDischargeStartTotal)
    state_.report.with([&](mainwindow::ReportRecord& r) { r.dischargeEventTotal = v; });
}

void EepHeaderHandlers::HandleEepHeaderFlags(uint16_t id, uint16_t index, const uint8_t d[8]) {
  if (index != 0 || id < msg::kEepProtectionCountsFirst || id > msg::kEepProtectionCountsLast) return;
  header_.with([&](EepHeaderRecord& h) {
    struct Pair {
      int32_t* count;
      int32_t* extreme;
    };
    // Each answer carries a count in bytes 0 to 3 and an extreme in bytes 4 to 7; SC has no
    // extreme, so its last four bytes are ignored.
    const Pair pairs[] = {{&h.cocCount, &h.maxChargeCurrent},     {&h.docCount, &h.maxDischargeCurrent},
                          {&h.cotCount, &h.maxChargeTemperature}, {&h.dotCount, &h.maxDischargeTemperature},
                          {&h.cutCount, &h.minTemperature},       {&h.ovCount, &h.maxCellVoltage},
                          {&h.uvCount, &h.minCellVoltage},        {&h.scCount, nullptr}};
    // Indexed by the offset from kEepProtectionCountsFirst, so this table must keep the IDs'
    // order.
    const Pair& p = pairs[id - msg::kEepProtectionCountsFirst];
    *p.count = s32(d);
    if (p.extreme != nullptr) *p.extreme = s32(d + 4);
    h.itemsAnswered |= itemBit(id);
  });
}

// Each line is its pieces joined: no format string, so a line ending in a percent sign needs no escape.
QStringList EepHeaderLines(const EepHeaderView& view) {
  const EepHeaderRecord& h = view.header;
  // An item of index 0: its label, then its value and unit when the pack answered it.
  const auto item = [&](uint16_t id, const QString& label, const QString& valueAndUnit) {
    // An item shows Not read unless its ID's bit is set. The flag section passes the same ID for a
    // count and its extreme, so both lines show or hide together.
    return label + ((h.itemsAnswered & itemBit(id)) != 0 ? valueAndUnit : kNotRead);
  };
  // A text of `parts` parts: what came of it, and which parts did not.
  const auto parts = [&](uint8_t answered, uint16_t count, const QString& label, const QString& text) {
    // No part at all gives Not read. Otherwise the text is followed by the missing parts; for
    // example, barcode parts 1, 2 and 4 give Incomplete, missing part : 3.
    if (answered == 0) return label + kNotRead;
    QString line = label + text + "   ";
    QString missing;
    for (uint16_t p = 1; p <= count; ++p) {
      if ((answered & partBit(p)) == 0) missing += (missing.isEmpty() ? "" : " ") + dec(p);
    }
    if (!missing.isEmpty()) line += "Incomplete, missing part : " + missing;
    return line;
  };
  const QString barcode = fieldString(view.barcode);  // at most the field's 32 characters
  // Four sections, each a title line and its items, with a separator line between sections.
  return {
      "1. EEPROM Header Block : Unit Section ",
      item(msg::kEepHeaderCount, "Header's total number of bytes :   ", dec(static_cast<int32_t>(h.byteCount))),
      item(msg::kEepHeaderId, "ID :   ", fieldString(h.id)),
      item(msg::kEepCurrentUnit, "Pack Current Unit :   ", dec(h.currentUnit) + "   mA"),
      item(msg::kEepVoltageUnit, "Pack Volat Unit :   ", dec(h.voltageUnit) + "   mV"),
      item(msg::kEepVoltageDiffUnit, "Voltage Diff Unit : ", dec(h.voltageDiffUnit) + "   mV"),
      kSeparatorLine,
      "2. EEPROM Header Block : Battery Information Section",
      item(msg::kEepMaxVoltageDiff, "Max Volt Diff :   ", dec(h.maxVoltageDiff) + "   mV"),
      item(msg::kEepWarrantyCycles, "Warranty Cycle :   ", dec(h.warrantyCycles) + "   times"),
      item(msg::kEepWarrantyCapacity,
           "Warranty Design Capacity percentage:   ", dec(h.warrantyCapacityPercent) + "   %"),
      item(msg::kEepWarrantyMonths, "Warranty Months :   ", dec(h.warrantyMonths) + "   "),
      parts(h.cellTypePartsAnswered, 2, "Cell type 16 Bytes :   ", fieldString(h.cellType)),
      item(msg::kEepCycleCount, "Cycle Count :   ", dec(h.cycleCount) + "   times"),
      item(msg::kEepTotalChargeCapacity,
           "Total Charge Capacity :   ", dec(static_cast<int32_t>(h.totalChargeCapacity)) + "   mAh"),
      parts(h.barcodePartsAnswered, 4, "Barcode32 :   ", barcode),
      kSeparatorLine,
      "3. EEPROM Header Block : Event Information Section",
      item(msg::kEepChargeStartTotal, "Charge Start Total :   ", dec(h.chargeStartTotal) + "   times"),
      item(msg::kEepDischargeStartTotal, "Discharge Start Total :   ", dec(h.dischargeStartTotal) + "   times"),
      item(msg::kEepSleepTotal, "Sleep Total :   ", dec(h.sleepTotal) + "   times"),
      item(msg::kEepDeepSleepTotal, "Deep Sleep Total :   ", dec(h.deepSleepTotal) + " times"),
      item(msg::kEepWakeUpTotal, "Wake Up Total :   ", dec(h.wakeUpTotal) + " times"),
      item(msg::kEepResetTotal, "Reset Total :   ", dec(h.resetTotal) + "   times"),
      item(msg::kEepProtectReleaseTotal, "Protecol Release Total :   ", dec(h.protectReleaseTotal) + "   times"),
      item(msg::kEepFscTotal, "FSC Total :   ", dec(h.fscTotal) + "   times"),
      item(msg::kEepStorageTemperatureTotal,
           "Storage Temperature total:   ", dec(h.storageTemperatureTotal) + "   times"),
      kSeparatorLine,
      "4. EEPROM Header Block : Flag Count Sectiion ",
      item(msg::kEepCocCount, "COC Total :   ", dec(h.cocCount) + "   times"),
      item(msg::kEepCocCount, "Max Charge Current :   ", dec(h.maxChargeCurrent) + "   mA"),
      item(msg::kEepDocCount, "DOC Total :   ", dec(h.docCount) + "   times"),
      item(msg::kEepDocCount, "Max Discharge Current :   ", dec(h.maxDischargeCurrent) + "   mA"),
      item(msg::kEepCotCount, "COT Total :   ", dec(h.cotCount) + "   times"),
      item(msg::kEepCotCount, "Max Charge Temperature :   ", dec(h.maxChargeTemperature) + "   Deg. C"),
      item(msg::kEepDotCount, "DOT Total :   ", dec(h.dotCount) + "   times"),
      item(msg::kEepDotCount, "Max Discharge Temperature :   ", dec(h.maxDischargeTemperature) + "   Deg. C"),
      item(msg::kEepCutCount, "CUT Total :   ", dec(h.cutCount) + "   times"),
      item(msg::kEepCutCount, "Min Temperature :   ", dec(h.minTemperature) + "   Deg. C"),
      item(msg::kEepOvCount, "OV Total :   ", dec(h.ovCount) + "   times"),
      item(msg::kEepOvCount, "Max Cell Voltage :   ", dec(h.maxCellVoltage) + "   mV"),
      item(msg::kEepUvCount, "UV Total :   ", dec(h.uvCount) + "   times"),
      item(msg::kEepUvCount, "Min Cell Voltage :   ", dec(h.minCellVoltage) + "   mV"),
      item(msg::kEepScCount, "SC Total :   ", dec(h.scCount) + "   times"),
  };
}

}  // namespace qv::eeprom
