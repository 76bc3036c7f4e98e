/*
 * Builds and drives a form that shows a pack's EEPROM parameters. A constant table of rows gives
 * each parameter's request index, controls, caption, unit and place in one of four group boxes.
 * EEPParaFormDef lays the form out from that table, and ParameterBox maps an index back to its
 * edit box. "Get All" starts a worker that opens a CAN read session, sends one request per index
 * and then waits on the answer slot for that index. StoreParameterAnswer fills those slots under
 * mutex_, and a 50 ms timer, once enabled, runs receives on workers; the timer and the read worker
 * share timerReading_ and ownSession_.
 */
#include "eeprom/Unit_EEP_PARA.h"

#include "eeprom/CanReadSession.h"
#include "eeprom/EEPParaFormControls.h"
#include "link/CanLayer.h"
#include "link/PackMessages.h"
#include "platform/Time.h"

#include <cstdio>
#include <exception>

namespace qv::eeprom {
namespace {

// The toolkit's "money green".
constexpr Colour kMoneyGreen = 0xC0DCC0;

// ShowParameter sleeps 1 ms after each poll, so one answer is waited for over 3000 polls before
// the read moves on with the box left unchanged.
constexpr int kAnswerPolls = 3000;
// Requested once after the table indices, as the read loop's last request; ParameterBox maps it to
// the DF_MAX_NUMBER row.
constexpr uint8_t kLastIndex = 0xFF;
// The loop requests 0 to 24 and then 0xFF, so the row with index 25 is not requested by the read
// loop; its box gets text only through StoreParameterAnswer.
constexpr uint8_t kLastTableIndex = 24;

// One parameter's place on the form. group picks kGroups[group - 1] and row picks the vertical
// slot inside that box.
struct ParameterRow {
  int index;
  Control edit;
  Control label;
  const char* caption;
  bool labelHidden = false;
  Control unit;
  const char* unitCaption = "";
  int group;      // 1 to 4
  int row;        // 1 to 8
  Control set{};  // none: the row has no "Set" button
};

// The rows by request index. What a row leaves out: its label is shown, its unit has no caption, it has no "Set"
// button.
constexpr ParameterRow kParameterRows[] = {
    // clang-format off
    {.index = 0, .edit = paraCtl::Edit_DF_MIN_NUMBER, .label = paraCtl::Label_DF_MIN_NUMBER, .caption = "DF_MIN_NUMBER",
     .labelHidden = true, .unit = paraCtl::LabelUnit_DF_MIN_NUMBER, .group = 1, .row = 1},
    {.index = 1, .edit = paraCtl::Edit_WakeUpLineType, .label = paraCtl::Label_WakeUpLineType, .caption = "Wake Up Line Type",
     .unit = paraCtl::LabelUnit_WakeUpLineType, .group = 1, .row = 2, .set = paraCtl::SpdBtnSet_WakeUpLineType},
    {.index = 2, .edit = paraCtl::Edit_WakeUpLineTimeOn, .label = paraCtl::Label_WakeUpLineTimeOn, .caption = "Wake Up Line Time On",
     .unit = paraCtl::LabelUnit_WakeUpLineTimeOn, .unitCaption = "sec", .group = 1, .row = 3, .set = paraCtl::SpdBtnSet_WakeUpLineTimeOn},
    {.index = 3, .edit = paraCtl::Edit_CycleCount, .label = paraCtl::Label_CycleCount, .caption = "Cycle Count",
     .unit = paraCtl::LabelUnit_CycleCount, .group = 1, .row = 4, .set = paraCtl::SpdBtnSet_CycleCount},
    {.index = 4, .edit = paraCtl::Edit_WakeUpLineTimeShort, .label = paraCtl::Label_WakeUpLineTimeShort, .caption = "Wake Up Line Time Short",
     .unit = paraCtl::LabelUnit_WakeUpLineTimeShort, .unitCaption = "sec", .group = 1, .row = 5, .set = paraCtl::SpdBtnSet_WakeUpLineTimeShort},
    {.index = 5, .edit = paraCtl::Edit_WakeUpLineTimeLong, .label = paraCtl::Label_WakeUpLineTimeLong, .caption = "WakeUpLineTimeLong",
     .unit = paraCtl::LabelUnit_WakeUpLineTimeLong, .unitCaption = "sec", .group = 1, .row = 6, .set = paraCtl::SpdBtnSet_WakeUpLineTimeLong},
    {.index = 6, .edit = paraCtl::Edit_CANBUSComTimeout, .label = paraCtl::Label_CANBUSComTimeout, .caption = "CAN BUS Com Timeout",
     .unit = paraCtl::LabelUnit_CANBUSComTimeout, .unitCaption = "sec", .group = 1, .row = 7, .set = paraCtl::SpdBtnSet_CANBUSComTimeout},
    {.index = 7, .edit = paraCtl::Edit_ChargerDetectionLevel, .label = paraCtl::Label_ChargerDetectionLevel, .caption = "Charger Detection Level",
     .labelHidden = true, .unit = paraCtl::LabelUnit_ChargerDetectionLevel, .unitCaption = "V", .group = 1, .row = 8, .set = paraCtl::SpdBtnSet_ChargerDetectionLevel},
    {.index = 8, .edit = paraCtl::Edit_LEDButtonType, .label = paraCtl::Label_LEDButtonType, .caption = "LED Button Type",
     .labelHidden = true, .unit = paraCtl::LabelUnit_LEDButtonType, .group = 2, .row = 1},
    {.index = 9, .edit = paraCtl::Edit_LEDButtonTimeShort, .label = paraCtl::Label_LEDButtonTimeShort, .caption = "LED Button Time Short",
     .unit = paraCtl::LabelUnit_LEDButtonTimeShort, .unitCaption = "sec", .group = 2, .row = 2, .set = paraCtl::SpdBtnSet_LEDButtonTimeShort},
    {.index = 10, .edit = paraCtl::Edit_LEDButtonTimeLong, .label = paraCtl::Label_LEDButtonTimeLong, .caption = "LED Button Time Long",
     .unit = paraCtl::LabelUnit_LEDButtonTimeLong, .unitCaption = "sec", .group = 2, .row = 3, .set = paraCtl::SpdBtnSet_LEDButtonTimeLong},
    {.index = 11, .edit = paraCtl::Edit_CANBus0xA5Msg, .label = paraCtl::Label_CANBus0xA5Msg, .caption = "CAN Bus 0xA5 Msg",
     .unit = paraCtl::LabelUnit_CANBus0xA5Msg, .group = 2, .row = 4, .set = paraCtl::SpdBtnSet_CANBus0xA5Msg},
    {.index = 12, .edit = paraCtl::Edit_BatteryMode, .label = paraCtl::Label_BatteryMode, .caption = "Battery Mode",
     .unit = paraCtl::LabelUnit_BatteryMode, .group = 2, .row = 5, .set = paraCtl::SpdBtnSet_BatteryMode},
    {.index = 13, .edit = paraCtl::Edit_SleepTimer, .label = paraCtl::Label_SleepTimer, .caption = "Sleep Timer",
     .unit = paraCtl::LabelUnit_SleepTimer, .unitCaption = "min", .group = 2, .row = 6, .set = paraCtl::SpdBtnSet_SleepTimer},
    {.index = 14, .edit = paraCtl::Edit_SleepDischargeCurrent, .label = paraCtl::Label_SleepDischargeCurrent, .caption = "Sleep Discharge Current",
     .unit = paraCtl::LabelUnit_SleepDischargeCurrent, .unitCaption = "mA", .group = 2, .row = 7, .set = paraCtl::SpdBtnSet_SleepDischargeCurrent},
    {.index = 15, .edit = paraCtl::Edit_SleepChargeCurrent, .label = paraCtl::Label_SleepChargeCurrent, .caption = "Sleep Charge Current",
     .labelHidden = true, .unit = paraCtl::LabelUnit_SleepChargeCurrent, .unitCaption = "mA", .group = 2, .row = 8, .set = paraCtl::SpdBtnSet_SleepChargeCurrent},
    {.index = 16, .edit = paraCtl::Edit_FWFuseDischargeCurrent, .label = paraCtl::Label_FWFuseDischargeCurrent, .caption = "FW Fuse Discharge Current",
     .labelHidden = true, .unit = paraCtl::LabelUnit_FWFuseDischargeCurrent, .unitCaption = "A", .group = 3, .row = 1, .set = paraCtl::SpdBtnSet_FWFuseDischargeCurrent},
    {.index = 17, .edit = paraCtl::Edit_FWFuseChargeCurrent, .label = paraCtl::Label_FWFuseChargeCurrent, .caption = "FW Fuse Charge Current",
     .unit = paraCtl::LabelUnit_FWFuseChargeCurrent, .unitCaption = "A", .group = 3, .row = 2, .set = paraCtl::SpdBtnSet_FWFuseChargeCurrent},
    {.index = 18, .edit = paraCtl::Edit_BatteryFWRegister, .label = paraCtl::Label_BatteryFWRegister, .caption = "Battery FW Register",
     .unit = paraCtl::LabelUnit_BatteryFWRegister, .group = 3, .row = 3},
    {.index = 19, .edit = paraCtl::Edit_BatteryHWRegister, .label = paraCtl::Label_BatteryHWRegister, .caption = "Battery HW Register",
     .unit = paraCtl::LabelUnit_BatteryHWRegister, .group = 3, .row = 4},
    {.index = 20, .edit = paraCtl::Edit_MaxTemperatureInLife, .label = paraCtl::Label_MaxTemperatureInLife, .caption = "MaxTemperature In Life",
     .unit = paraCtl::LabelUnit_MaxTemperatureInLife, .unitCaption = "deg.C", .group = 3, .row = 5},
    {.index = 21, .edit = paraCtl::Edit_MinTemperatureInLife, .label = paraCtl::Label_MinTemperatureInLife, .caption = "MinTemperature In Life",
     .unit = paraCtl::LabelUnit_MinTemperatureInLife, .unitCaption = "deg.C", .group = 3, .row = 6},
    {.index = 22, .edit = paraCtl::Edit_NumOfChargingCycles, .label = paraCtl::Label_NumOfChargingCycles, .caption = "Num Of Charging Cycles",
     .unit = paraCtl::LabelUnit_NumOfChargingCycles, .group = 3, .row = 7},
    {.index = 23, .edit = paraCtl::Edit_ChargingMinutes, .label = paraCtl::Label_ChargingMinutes, .caption = "Charging Minutes ",
     .labelHidden = true, .unit = paraCtl::LabelUnit_ChargingMinutes, .unitCaption = "min", .group = 3, .row = 8},
    {.index = 24, .edit = paraCtl::Edit_SleepFuseCurrent, .label = paraCtl::Label_SleepFuseCurrent, .caption = "Sleep Fuse Current",
     .labelHidden = true, .unit = paraCtl::LabelUnit_SleepFuseCurrent, .unitCaption = "mA", .group = 4, .row = 1, .set = paraCtl::SpdBtnSet_SleepFuseCurrent},
    {.index = 25, .edit = paraCtl::Edit_ActiveSOCLevel, .label = paraCtl::Label_ActiveSOCLevel, .caption = "Active SOC Level",
     .unit = paraCtl::LabelUnit_ActiveSOCLevel, .unitCaption = "%", .group = 4, .row = 2, .set = paraCtl::SpdBtnSet_ActiveSOCLevel},
    {.index = 255, .edit = paraCtl::Edit_DF_MAX_NUMBER, .label = paraCtl::Label_DF_MAX_NUMBER, .caption = "DF_MAX_NUMBER",
     .unit = paraCtl::LabelUnit_DF_MAX_NUMBER, .group = 4, .row = 3},
    // clang-format on
};

// Group 1 is element 0. EEPParaFormDef places them left to right, then top to bottom.
constexpr Control kGroups[] = {paraCtl::GroupBoxPara1, paraCtl::GroupBoxPara2, paraCtl::GroupBoxPara3,
                               paraCtl::GroupBoxPara4};

FormDef EEPParaFormDef() {
  // The sizes are in pixels. Four 240-high boxes with 8-pixel gaps fill 8 + 240 + 8 + 240 = 496 of
  // the 540-pixel height, which leaves room for the Get All button at 504.
  constexpr int kGroupWidth = 366, kGroupHeight = 240, kRowHeight = 27;
  FormDef form;
  form.name = paraCtl::Form_EEP_PARA;
  form.caption = "EEPROM PARA";
  form.clientWidth = 760;
  form.clientHeight = 540;
  form.color = kMoneyGreen;
  form.stayOnTop = true;
  // g % 2 picks the column and g / 2 the row of a 2 by 2 grid. For example, g = 3 gives left 8 +
  // 378 = 386 and top 8 + 248 = 256.
  for (int g = 0; g < 4; ++g) {
    form.controls.push_back(place(Kind::GroupBox, kGroups[g], kFormItself, 8 + (g % 2) * (kGroupWidth + 12),
                                  8 + (g / 2) * (kGroupHeight + 8), kGroupWidth, kGroupHeight));
  }
  for (const ParameterRow& r : kParameterRows) {
    const Control group = kGroups[r.group - 1];
    // Row 1 is at 20, and each later row is 27 lower. Row 8 lands at 209, and its 21-high edit
    // ends at 230, inside the 240-high box.
    const int top = 20 + (r.row - 1) * kRowHeight;
    // The label and unit sit 3 pixels below the edit's top, and the unit starts 6 pixels right of
    // the edit's end (174 + 80 = 254).
    ControlDef label = place(Kind::Label, r.label, group, 10, top + 3, 160, 16, r.caption);
    // A hidden label is still added, so its control exists for the rest of the form.
    if (r.labelHidden) label.hide();
    form.controls.push_back(label);
    form.controls.push_back(place(Kind::Edit, r.edit, group, 174, top, 80, 21));
    form.controls.push_back(place(Kind::Label, r.unit, group, 260, top + 3, 40, 16, r.unitCaption));
    // Set buttons start disabled, and nothing in this file enables them.
    if (!r.set.none()) form.controls.push_back(place(Kind::Button, r.set, group, 304, top, 52, 22, "Set").disable());
  }
  // The button starts hidden and disabled. Its click handler returns at once while it stays
  // disabled.
  form.controls.push_back(
      place(Kind::Button, paraCtl::SpdBtn_EEPPara_GetAll, kFormItself, 8, 504, 100, 28, "Get All").hide().disable());
  // Ticks every 50 and starts disabled, so receives begin only once other code enables it.
  form.controls.push_back(
      place(Kind::Timer, paraCtl::Timer_EEP_PARA_READ, kFormItself, 0, 0, 0, 0).every(50).disable());
  return form;
}

}  // namespace

// Passes the table-built definition to DeclaredForm. It keeps the services for starting workers,
// the controls for UI writes and the link for CAN traffic.
TForm_EEP_PARA::TForm_EEP_PARA(platform::Services& services, link::Link& link)
    : DeclaredForm(services.controls, EEPParaFormDef()),
      services_(services),
      controls_(services.controls),
      link_(link) {}

// A linear search over the table. An index with no row (26 to 254) gives the none control, which
// ShowParameter and StoreParameterAnswer treat as "nothing to show".
Control TForm_EEP_PARA::ParameterBox(uint8_t index) {
  for (const ParameterRow& r : kParameterRows) {
    if (r.index == index) return r.edit;
  }
  return {};
}

// Only the Get All click and the read timer's tick are routed; routeEvent gets every other event
// as well.
void TForm_EEP_PARA::onEvent(Control control, UiEvent event) {
  static constexpr EventRoute<TForm_EEP_PARA> kRoutes[] = {
      {paraCtl::SpdBtn_EEPPara_GetAll, UiEvent::Click, &TForm_EEP_PARA::SpdBtn_EEPPara_GetAllClick},
      {paraCtl::Timer_EEP_PARA_READ, UiEvent::Timer, &TForm_EEP_PARA::Timer_EEP_PARA_READTimer},
  };
  routeEvent(*this, kRoutes, control, event);
}

void TForm_EEP_PARA::SpdBtn_EEPPara_GetAllClick() {
  // The enabled state serves as the "read running" flag. It is cleared before the worker starts,
  // so a second click cannot start a second read.
  if (!controls_.enabled(paraCtl::SpdBtn_EEPPara_GetAll)) return;
  controls_.setEnabled(paraCtl::SpdBtn_EEPPara_GetAll, false);
  try {
    services_.workers.start("eep-para-read", [this] {
      ReadParametersThread();
      // Re-enabled from the worker once the read returns, whether it finished, stopped early or
      // caught an exception.
      controls_.setEnabled(paraCtl::SpdBtn_EEPPara_GetAll, true);
    });
  } catch (const std::exception&) {
    // If the worker cannot be started, the button is given back so the read can be tried again.
    controls_.setEnabled(paraCtl::SpdBtn_EEPPara_GetAll, true);
  }
}

void TForm_EEP_PARA::ReadParametersThread() {
  try {
    // The session lives for the whole loop; alive() is checked before each request.
    const CanReadSession session(link_);
    // Returns before any request is sent when no usable session could be had.
    if (!session.usable()) return;
    // Records whether this read opened the session. The timer then receives even when the link
    // reports no CAN session held.
    ownSession_.store(session.opened());
    // The keep-alive callback is optional and is called only when set.
    if (SendKeepAlive300h) SendKeepAlive300h();
    {
      // The exchange is held only for this block, so a single receive pass runs before the
      // requests.
      const auto exchange = link_.exchange();
      link::CanReceiveDispatch(link_);
    }
    platform::sleepMs(1);
    // No frame is read between the requests: the answers come in through whatever else reads the adapter.
    for (int i = 0; i <= kLastTableIndex + 1; ++i) {
      if (!session.alive()) break;
      const auto index = static_cast<uint8_t>(i <= kLastTableIndex ? i : kLastIndex);
      {
        const auto exchange = link_.exchange();
        // The request word carries kAnswerType in bits 0 to 7 and the index in bits 8 to 15. For
        // index 3 that is kAnswerType | 0x0300.
        link::CanSendWords(link_, link::kCanParameterRequest, uint32_t{kAnswerType} | uint32_t{index} << 8, 0);
      }
      // Runs after the exchange block has closed, so the timer's worker can take the link and
      // receive the answer while this waits.
      DispatchParameterReply(kAnswerType, index);
    }
  } catch (const std::exception& e) {
    // An exception ends the loop; it is only logged, and the remaining indices are not requested.
    std::fprintf(stderr, "EEPROM parameter read ended by an exception: %s\n", e.what());
  }
  // Cleared so the timer stops receiving on a session this read no longer holds.
  ownSession_.store(false);
}

// Type 0x90 shows any index that has a box, 0x92 only indices 0 and 1, and 0x91 and other types
// show nothing. The result is false in every case.
bool TForm_EEP_PARA::DispatchParameterReply(uint8_t type, uint8_t index) {
  switch (type) {
    case 0x90: ShowParameter(index); break;
    case 0x91: break;  // IgnoreParameterReply91
    case 0x92: ShowParameterValue(index); break;
    default: break;
  }
  return false;
}

TForm_EEP_PARA::Answer TForm_EEP_PARA::answer(uint8_t index) const {
  // Returns a copy taken under the lock, so the read worker never sees a half-written slot.
  std::lock_guard lock(mutex_);
  return answers_[index];
}

bool TForm_EEP_PARA::ShowParameter(uint8_t index) {
  const Control box = ParameterBox(index);
  // An index with no box returns at once, without waiting through the polls.
  if (box.none()) return false;
  // Waits for the slot to turn ready. Nothing here clears ready, so an answer stored earlier is
  // shown at the first poll.
  for (int poll = 0; poll < kAnswerPolls; ++poll) {
    const Answer a = answer(index);
    if (a.ready) {
      controls_.setText(box, QString::number(a.value));
      return true;
    }
    platform::sleepMs(1);
  }
  return false;
}

bool TForm_EEP_PARA::ShowParameterValue(uint8_t index) {
  // Only indices 0 and 1 pass; for example, index 2 returns false without a lookup.
  if (index > 1) return false;
  return ShowParameter(index);
}

void TForm_EEP_PARA::StoreParameterAnswer(uint8_t index, uint8_t value) {
  {
    // The slot is written inside this block so the lock is released before the UI write below.
    std::lock_guard lock(mutex_);
    answers_[index] = {true, value};
  }
  const Control box = ParameterBox(index);
  // Values for indices that have no box are still stored in answers_, for ShowParameter to find.
  if (!box.none()) controls_.setText(box, QString::number(value));
}

void TForm_EEP_PARA::Timer_EEP_PARA_READTimer() {
  // Only a CAN session's adapter: a UR session's bytes are not this timer's to take.
  if (!link_.canSessionHeld() && !ownSession_.load()) return;
  // One receive at a time; a tick while one runs is skipped.
  if (timerReading_.exchange(true)) return;
  // Each tick that passes both checks runs one receive of all waiting frames on a worker, under
  // the link's exchange.
  try {
    services_.workers.start("eep-para-timer", [this] {
      {
        const auto exchange = link_.exchange();
        link::CanReceiveDispatchAll(link_);
      }
      // Cleared only after the receive and the exchange have ended, so the next tick can start
      // another.
      timerReading_.store(false);
    });
  } catch (const std::exception&) {
    // If the worker cannot be started, the flag is cleared so later ticks are not skipped for
    // good.
    timerReading_.store(false);
  }
}

}  // namespace qv::eeprom
