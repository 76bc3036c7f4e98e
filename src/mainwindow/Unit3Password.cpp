/*
 * Builds the password dialog from a declared layout and routes its window close and its two
 * buttons to handlers. Yes compares the edit's text with kAccessPassword and, on a match, writes
 * the SafeInfo marker and shows the engineering controls. Every path then ends in FormClose, which
 * hides the dialog and shows the main window.
 */
#include "mainwindow/Unit3Password.h"

#include "mainwindow/MainFormControls.h"
#include "mainwindow/PasswordFormControls.h"
#include "platform/Ini.h"

namespace qv::mainwindow {
namespace {

// The dialog's fixed layout: a 264 by 101 client area kept on top, the label and a silver edit on
// one row, and the Yes and No buttons below them.
FormDef PassWordFormDef() {
  FormDef form;
  form.name = passwordCtl::FormPassWord;
  form.caption = "Quvexa Password";
  form.clientWidth = 264;
  form.clientHeight = 101;
  form.stayOnTop = true;
  form.controls = {
      place(Kind::Label, passwordCtl::Label1, kFormItself, 24, 16, 81, 18, " Password : ").ink(colour::Navy).font(15),
      place(Kind::Edit, passwordCtl::EditModePassword, kFormItself, 114, 17, 121, 21).paint(colour::Silver),
      place(Kind::Button, passwordCtl::SpdBtnPasswordYes, kFormItself, 24, 53, 59, 30, "Yes")
          .ink(colour::Navy)
          .font(19, true),
      place(Kind::Button, passwordCtl::SpdBtnPasswordNo, kFormItself, 176, 53, 59, 30, "No")
          .ink(colour::Navy)
          .font(19, true),
  };
  return form;
}

}  // namespace

bool UnlockEngineeringMode(Controls& controls) {
  const QString path = platform::currentFolderFile(QString::fromLatin1(kSafeInfoFile));
  // The marker is written before anything is shown, so a failed write leaves every view as it was
  // and only reports in panel 2.
  if (!platform::writeProfileString(path, kSafeInfoSection, kSafeInfoKey, kSafeInfoMarker)) {
    controls.setPanel(ctl::StatusBarView, 2, QString::fromLatin1(kSafeInfoNotWrittenText));
    return false;
  }
  // The window keeps its size and RUN and EXIT their places: this layout has room for the cell group and the
  // page area from the start, so the unlock only shows what it unlocks.
  controls.setVisible(ctl::FormMain, true);
  // The dialog is made visible here, but the Yes handler calls FormClose right after this returns
  // and hides it again.
  controls.setVisible(passwordCtl::FormPassWord, true);
  controls.setVisible(ctl::GroupBoxVCellList, true);
  controls.setVisible(ctl::TabSheetVM, true);
  return true;
}

TFormPassWord::TFormPassWord(platform::Services& services)
    : DeclaredForm(services.controls, PassWordFormDef()), controls_(services.controls) {
  // Runs once, after the DeclaredForm base is built, to colour the dialog light green.
  FormCreate();
}

void TFormPassWord::FormCreate() { controls_.setColor(passwordCtl::FormPassWord, colour::LightGreen); }

void TFormPassWord::FormClose() {
  controls_.setVisible(passwordCtl::FormPassWord, false);
  controls_.setVisible(ctl::FormMain, true);
}

void TFormPassWord::SpdBtnPasswordYesClick() {
  // A wrong or empty entry skips the unlock without any message, and the dialog closes either way.
  if (controls_.text(passwordCtl::EditModePassword) == QLatin1String(kAccessPassword)) UnlockEngineeringMode(controls_);
  FormClose();
}

void TFormPassWord::SpdBtnPasswordNoClick() { FormClose(); }

// Each control and event pair in the table maps to one handler, and routeEvent picks the entry
// that matches.
void TFormPassWord::onEvent(Control control, UiEvent event) {
  static constexpr EventRoute<TFormPassWord> kRoutes[] = {
      {passwordCtl::FormPassWord, UiEvent::Close, &TFormPassWord::FormClose},
      {passwordCtl::SpdBtnPasswordYes, UiEvent::Click, &TFormPassWord::SpdBtnPasswordYesClick},
      {passwordCtl::SpdBtnPasswordNo, UiEvent::Click, &TFormPassWord::SpdBtnPasswordNoClick},
  };
  routeEvent(*this, kRoutes, control, event);
}

}  // namespace qv::mainwindow
