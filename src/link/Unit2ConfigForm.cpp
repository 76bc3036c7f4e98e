/*
 * Builds the connection settings window and handles its events: the operator picks a protocol,
 * scans for USB adapters on a worker, then confirms to open the main window's pages. The layout is
 * a static definition built once and declared to the shared Controls on construction, and a table
 * routes each control event to its member handler. Choosing a protocol enables Scan and fills the
 * baud-rate list. Scan starts ScanAdapterThread, which empties the shared adapter table, refills
 * it and the interface list, and sets Yes from each adapter's availability. Yes shows the pages
 * for the chosen protocol and closes the form.
 */
#include "link/Unit2ConfigForm.h"

#include "link/Profiles.h"

#include "link/ConfigFormControls.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace qv::link {
namespace {

using platform::AdapterListRecord;
using platform::FT_OK;

// Upper end of the progress bar's span. The finished scan sets the bar to it, and listing steps
// the bar up by one per record read.
constexpr int kProgressFull = 64;

// The Scan button's idle caption. The click handler tells an idle button from a busy one by
// comparing the caption with this text, so the caption given in makeForm must match it.
const QString kScan = QStringLiteral("Scan");
// The scan's worker, by which a second Scan click finds the first still running.
constexpr char kScanWorker[] = "ScanAdapterThread";

// Places each control by kind, name, parent and a left, top, width, height box inside that parent.
// Scan and Yes start disabled and Cancel and the log checkbox start hidden, so nothing can be
// scanned or confirmed before a protocol is chosen.
FormDef makeForm() {
  FormDef f;
  f.name = ctl::FormConfig;
  f.caption = "BMS Monitor Configure";
  f.clientWidth = 476;
  f.clientHeight = 197;
  f.color = colour::Background;
  f.stayOnTop = true;

  // Declared in the order Tab goes: the protocol first, which the scan and the baud rates wait for.
  f.controls = {
      place(Kind::RadioGroup, ctl::RadioGroup_Protocol, kFormItself, 316, 8, 152, 52, " Communication Protocol  ")
          .list("UR\nCAN")
          .cols(2),
      place(Kind::Panel, ctl::Panel1, kFormItself, 8, 8, 300, 100),
      place(Kind::Label, ctl::Label1, ctl::Panel1, 10, 8, 120, 16, "Interface name"),
      place(Kind::ComboBox, ctl::CobBoxInterfaceName, ctl::Panel1, 10, 28, 180, 22),
      place(Kind::Button, ctl::SpdBtnSCAN, ctl::Panel1, 200, 26, 90, 26, "Scan").disable(),
      place(Kind::ProgressBar, ctl::ProgressBar1, ctl::Panel1, 10, 58, 280, 14).span(0, kProgressFull),
      place(Kind::Label, ctl::LbInterfaceName, ctl::Panel1, 10, 78, 200, 16, "unknow . . ."),
      place(Kind::GroupBox, ctl::GroupBox1, kFormItself, 316, 64, 152, 64, " Baud Rate bps  "),
      place(Kind::Label, ctl::LabelBaudRateChooice, ctl::GroupBox1, 8, 18, 80, 16, "Baud Rate"),
      place(Kind::ComboBox, ctl::ComboBoxBaudRate, ctl::GroupBox1, 8, 36, 136, 22),
      place(Kind::CheckBox, ctl::CheckBoxLogFileSave, kFormItself, 16, 116, 130, 20, "Log file save").hide(),
      place(Kind::Button, ctl::SpdBtnYES, kFormItself, 280, 138, 90, 30, "Yes").disable(),
      place(Kind::Button, ctl::SpdBtnCANCEL, kFormItself, 378, 138, 90, 30, "Cancel").hide(),
      place(Kind::StatusBar, ctl::StatusBar1, kFormItself, 0, 178, 476, 19).list("\n\n").panels("150,150,50"),
  };
  return f;
}

void setVisible(Controls& c, std::initializer_list<Control> names, bool on) {
  for (Control name : names) c.setVisible(name, on);
}

// Replaces the baud-rate choices and selects one by position. Both protocol branches pass 1, which
// is the second entry: 19200 for UR and 250000 for CAN.
void fillBaudRates(Controls& c, const QStringList& rates, int selected) {
  c.setItems(ctl::ComboBoxBaudRate, rates);
  c.selectItem(ctl::ComboBoxBaudRate, selected);
}

// The protocol, Scan, Yes and Cancel handlers each call this first, so the main window's
// keep-alive timer is off while the link set-up changes.
void stopKeepAlive(Link& link) { link.controls.setEnabled(link.mainWindow.keepAliveTimer, false); }

// One row per control and event pair of this form. onEvent hands each incoming pair to routeEvent
// with this table.
constexpr EventRoute<TFormConfig> kHandlers[] = {
    {ctl::FormConfig, UiEvent::Close, &TFormConfig::FormClose},
    {ctl::SpdBtnSCAN, UiEvent::Click, &TFormConfig::SpdBtnSCANClick},
    {ctl::SpdBtnYES, UiEvent::Click, &TFormConfig::SpdBtnYESClick},
    {ctl::SpdBtnCANCEL, UiEvent::Click, &TFormConfig::SpdBtnCANCELClick},
    {ctl::CobBoxInterfaceName, UiEvent::Change, &TFormConfig::CobBoxInterfaceNameChange},
    {ctl::RadioGroup_Protocol, UiEvent::Click, &TFormConfig::RadioGroup_ProtocolClick},
};

}  // namespace

// Zeroes the progress bar and disables each button in the main window's link list. Yes later
// enables the main window's confirmed buttons.
void DisableLinkButtons(Link& link) {
  link.controls.setPosition(ctl::ProgressBar1, 0);
  for (Control name : link.mainWindow.linkButtons) link.controls.setEnabled(name, false);
}

// The controls are declared before FormCreate runs, because FormCreate colours the form and moves
// the progress bar, and both are controls that the declaration registers.
TFormConfig::TFormConfig(Link& link) : link_(link), controls_(link.controls), main_(link.mainWindow) {
  declareForm(controls_, form());
  FormCreate();
}

// Built on the first call and kept from then on. The static local guarantees that the first build
// happens only once, even if callers arrive at the same time.
const FormDef& ConfigFormDef() {
  static const FormDef def = makeForm();
  return def;
}

const FormDef& TFormConfig::form() const { return ConfigFormDef(); }

void TFormConfig::onEvent(Control control, UiEvent event) { routeEvent(*this, kHandlers, control, event); }

void TFormConfig::FormCreate() {
  controls_.setColor(ctl::FormConfig, colour::Background);
  DisableLinkButtons(link_);
}

// Hides this form and hands the main window back, enabled and visible. Yes ends by calling this
// too.
void TFormConfig::FormClose() {
  controls_.setVisible(ctl::FormConfig, false);
  controls_.setEnabled(main_.window, true);
  controls_.setVisible(main_.window, true);
}

// The whole page control is hidden while its pages are switched; Yes shows it again.
void TFormConfig::RadioGroup_ProtocolClick() {
  controls_.setVisible(main_.pageControl, false);
  stopKeepAlive(link_);
  const int protocol = controls_.itemIndex(ctl::RadioGroup_Protocol);
  // An index that matches neither protocol only hides the page control and stops the timer. It
  // leaves Scan and the baud rates as they were.
  if (protocol == kProtocolUr) {
    controls_.setEnabled(ctl::SpdBtnSCAN, true);
    setVisible(controls_, {main_.pageEep, main_.pageUr}, true);
    setVisible(controls_, {main_.pageCan, main_.pageQv}, false);
    fillBaudRates(controls_, {QStringLiteral("9600"), QStringLiteral("19200")}, 1);
    controls_.setVisible(ctl::CheckBoxLogFileSave, true);
    controls_.setVisible(main_.pageCanEvt, false);
  } else if (protocol == kProtocolCan) {
    controls_.setVisible(ctl::CheckBoxLogFileSave, true);
    controls_.setEnabled(ctl::SpdBtnSCAN, true);
    setVisible(controls_, {main_.pageEng, main_.pageEng2, main_.pageUr, main_.pageEep}, false);
    controls_.setVisible(main_.pageCan, true);
    fillBaudRates(controls_, {QStringLiteral("125000"), QStringLiteral("250000"), QStringLiteral("500000")}, 1);
    // In the CAN branch the QV page depends on the build profile. Lite, Eng and Evt show it, and
    // Lite also hides the CAN event page; other profiles leave the QV page as it was.
    const Profile profile = CurrentProfile();
    if (profile == Profile::Lite || profile == Profile::Eng || profile == Profile::Evt)
      controls_.setVisible(main_.pageQv, true);
    if (profile == Profile::Lite) controls_.setVisible(main_.pageCanEvt, false);
  }
}

void TFormConfig::SpdBtnSCANClick() {
  stopKeepAlive(link_);
  // Any caption other than Scan means a scan was started. In that case the click only puts the
  // caption back.
  if (controls_.text(ctl::SpdBtnSCAN) != kScan) {
    // The running scan is not stopped: it finishes by itself.
    controls_.setText(ctl::SpdBtnSCAN, kScan);
    return;
  }
  // The caption changes before the running test. A click while a worker still runs therefore shows
  // Stop and starts nothing.
  controls_.setText(ctl::SpdBtnSCAN, QStringLiteral("Stop"));
  // One scan at a time: a scan still running after "Stop" goes on being the scan. Only this handler starts a
  // scan, on the GUI thread, so nothing can start one between the test and the start.
  if (link_.services.workers.running(kScanWorker) > 0) return;
  // Yes and the interface list are cleared before the worker starts, so an adapter listed by an
  // earlier scan cannot be confirmed during the scan.
  controls_.setEnabled(ctl::SpdBtnYES, false);
  controls_.setItems(ctl::CobBoxInterfaceName, {});
  controls_.selectItem(ctl::CobBoxInterfaceName, -1);
  const int protocol = controls_.itemIndex(ctl::RadioGroup_Protocol);
  // No worker starts for an unknown protocol. Scan is enabled again but keeps the Stop caption, so
  // the next click only restores Scan and a third one scans.
  if (protocol != kProtocolUr && protocol != kProtocolCan) {
    controls_.setEnabled(ctl::SpdBtnSCAN, true);
    return;
  }
  // The worker captures this, so the form must outlive the scan.
  link_.services.workers.start(kScanWorker, [this] { ScanAdapterThread(); });
}

void TFormConfig::ScanAdapterThread() {
  controls_.setEnabled(main_.run, false);
  controls_.setEnabled(ctl::SpdBtnYES, false);
  controls_.setPanel(ctl::StatusBar1, 0, QString());
  // An adapter unplugged since the last scan must not be opened by its old location id.
  link_.AdapterTable.set({});

  // Receives the driver's adapter count, which then sizes ListAdapters' record list.
  uint32_t n = 0;
  if (link_.driver.CreateDeviceInfoList(&n) != FT_OK) return;  // "Stop" stays: the operator scans again
  ListAdapters(n);
  // Also reached when ListAdapters returns early on a failed list read, so Scan and the full bar
  // come back in that case too.
  controls_.setEnabled(ctl::SpdBtnSCAN, true);
  controls_.setText(ctl::SpdBtnSCAN, kScan);
  controls_.setPosition(ctl::ProgressBar1, kProgressFull);
}

// Reads n records into a local list and copies each record with the accepted id into the shared
// table at its position. It then adds a USB item for every record and checks its availability; the
// total of accepted records goes into each entry's count.
void TFormConfig::ListAdapters(uint32_t n) {
  std::vector<AdapterListRecord> list(n);
  uint32_t accepted = 0;
  if (n > 0) {
    controls_.setPosition(ctl::ProgressBar1, 0);
    controls_.setItems(ctl::CobBoxInterfaceName, {});
    // The driver may lower n to the number of records it filled. The min keeps the loop inside the
    // list even if the driver reports more.
    if (link_.driver.GetDeviceInfoList(list.data(), &n) != FT_OK) return;
    n = std::min<uint32_t>(n, static_cast<uint32_t>(list.size()));
    for (uint32_t i = 0; i < n; ++i) {
      const AdapterListRecord& r = list[i];
      if (r.id == platform::kAcceptedDeviceId) ++accepted;
      // Positions past the table are listed but have no entry.
      if (r.id == platform::kAcceptedDeviceId && i < kAdapterTableSize) {
        link_.AdapterTable.with([&](auto& table) {
          AdapterTableEntry& e = table[i];
          e.deviceId = r.id;
          // Only the low byte of the record's flags is kept.
          e.flags = static_cast<uint8_t>(r.flags & 0xFF);
          e.type = r.type;
          e.locId = r.locId;
          // The position is one-based: list index 0 is stored as 1.
          e.position = static_cast<uint8_t>(i + 1);
          // strnlen limits each copy to the source field, and no terminator is copied. A text
          // without a zero byte is copied as the whole field.
          std::memcpy(e.serialNumber, r.serialNumber, strnlen(r.serialNumber, sizeof r.serialNumber));
          std::memcpy(e.description, r.description, strnlen(r.description, sizeof r.description));
          e.hasTexts = true;
        });
      }
      // Steps once for every record read, accepted or not. With three records the bar reaches 3
      // before the worker sets it to full.
      controls_.setPosition(ctl::ProgressBar1, controls_.position(ctl::ProgressBar1) + 1);
    }
  }
  if (n == 0) {
    controls_.setText(ctl::LbInterfaceName, QStringLiteral(" Not found. "));
    return;
  }

  // Every record gets a USB item, whatever its id. Each item is selected in turn, so the last one
  // stays selected and its availability is the last to set Yes.
  for (uint32_t i = 0; i < n; ++i) {
    controls_.addItem(ctl::CobBoxInterfaceName, QStringLiteral("USB%1").arg(i + 1));
    // The count is written only for positions the table holds, and it is capped at 255; an
    // accepted total of 300 is stored as 255.
    if (i < kAdapterTableSize) {
      link_.AdapterTable.with(
          [&](auto& table) { table[i].count = static_cast<uint8_t>(std::min<uint32_t>(accepted, 0xFF)); });
    }
    controls_.selectItem(ctl::CobBoxInterfaceName, static_cast<int>(i));
    ShowAvailability(static_cast<int>(i));
  }
  controls_.setText(ctl::LbInterfaceName, QStringLiteral("%1  found. ").arg(n));
  controls_.setEnabled(ctl::SpdBtnYES, true);
}

// Availability comes from Link::AdapterLocation for the list index. An index with no location
// shows Not Available and disables Yes.
void TFormConfig::ShowAvailability(int i) {
  const bool available = link_.AdapterLocation(i).has_value();
  const QString text = QStringLiteral("  USB%1  :  %2 ").arg(i + 1).arg(available ? "Available" : "Not Available");
  controls_.setPanel(ctl::StatusBar1, 0, text);
  controls_.setEnabled(ctl::SpdBtnYES, available);
}

// The list's selected index goes straight to ShowAvailability, so picking an adapter by hand
// updates the status panel and Yes.
void TFormConfig::CobBoxInterfaceNameChange() { ShowAvailability(controls_.itemIndex(ctl::CobBoxInterfaceName)); }

void TFormConfig::SpdBtnYESClick() {
  stopKeepAlive(link_);
  controls_.setEnabled(main_.window, true);
  for (Control name : main_.confirmedButtons) controls_.setEnabled(name, true);
  controls_.setVisible(main_.pageControl, true);
  const int protocol = controls_.itemIndex(ctl::RadioGroup_Protocol);
  if (protocol == kProtocolUr) {
    // UR opens on the first page. With the Lite profile, the window title becomes the Lite prefix
    // plus the version text, and a set of pages is hidden.
    controls_.setItemIndex(main_.pageControl, 0);
    if (CurrentProfile() == Profile::Lite) {
      controls_.setText(main_.window, QStringLiteral("VELMO_LIT_") + GetVersionText());
      setVisible(controls_, {main_.pageKl, main_.pageDia, main_.pageSt, main_.pageEng}, false);
      controls_.setVisible(main_.pageEep, true);
      controls_.setVisible(main_.pageEng2, false);
    }
  } else if (protocol == kProtocolCan) {
    // CAN keeps the current page selection and only disables the last-charge-date group.
    controls_.setEnabled(main_.lastChargeDateGroup, false);
  }
  FormClose();
}

// Cancel only stops the keep-alive timer. The button starts hidden in the layout.
void TFormConfig::SpdBtnCANCELClick() { stopKeepAlive(link_); }

}  // namespace qv::link
