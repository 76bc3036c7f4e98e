#pragma once
// One window built from its form description: every control a widget whose objectName is the control's name,
// placed where the description puts it. The window shows the store's state of its controls (apply) and hands
// the operator's input to the store and then to the form's logic. GUI thread only.

#include "platform/Controls.h"
#include "platform/Form.h"

#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QButtonGroup;
class QTabWidget;
class QTimer;

namespace qv::gui {

// Shows an exception's message the way the program shows every exception that reaches the message loop.
void showException(QWidget* parent, const QString& message);

// The widget's objectName for a store key: a control that shares its name with a control of another window is
// kept in the store as "Window.Control"; its widget is still named after the control.
QString objectNameFor(std::string_view key);

class FormWindow : public QWidget {
  Q_OBJECT

 public:
  // A window with an owner is a dialog of it: kept above it by the window manager (transient for it), without
  // being its child, so that the owner's being disabled or hidden leaves this window as it is.
  FormWindow(Controls& controls, FormLogic& logic, FormWindow* owner = nullptr);

  FormWindow* owner() const { return owner_; }

  const FormDef& form() const { return form_; }
  // The client area, as printing renders it.
  QWidget* canvas() const { return canvas_; }
  // The widget of a control (nullptr for a timer or an unknown name).
  QWidget* widget(qv::Control name) const;
  // The store keys this window shows: the form's own and its controls'.
  std::vector<std::string> keys() const;
  // Shows the store's present state of one of those keys, changed since the last flush.
  void apply(std::string_view key);
  // Around each flush of the display: a lamp that showed a blink since an earlier flush shows the store's colour
  // again at the end of this one. endFlush() is true while a lamp still shows a blink.
  void beginFlush();
  bool endFlush();

 signals:
  // The operator or the program closed the window (a close the form refused is none).
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Enter clicks the focused button; Escape closes a dialog as its close box does. Keys a control took do not
  // come here.
  void keyPressEvent(QKeyEvent* event) override;
  // Tab and Shift+Tab go through tabStops().
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Item {
    const ControlDef* def = nullptr;
    QWidget* widget = nullptr;
    QTimer* timer = nullptr;
    QButtonGroup* radios = nullptr;
    std::vector<qv::Control> pages;  // a page control's pages, in their order
    // The colours last given to the widget's palette (the store's, the one shown, the text's): a palette set
    // again to what it holds still costs Qt a resolve against the widget's whole ancestry.
    std::optional<std::array<QRgb, 3>> paletteColours;
    // The text colour last given to the palette: a lamp's is given again at each of its blinks otherwise.
    std::optional<QRgb> textColour;
    std::optional<int> fontSize;  // the pixel height last given to the widget's font
  };

  // What the window does with a control of a kind (the table in FormWindow.cpp).
  // A row names the fields it sets; what it leaves out is none or false.
  struct KindView {
    Kind kind;
    QWidget* (*make)(Item& c, QWidget* parent) = nullptr;  // none: not a control with a widget
    void (*input)(FormWindow& window, Item& c) = nullptr;  // hands the operator's input on; none: it takes none
    bool container = false;                                // holds other controls (no events of its own)
    bool palette = false;                                  // its colours are its palette's
    void (*paint)(FormWindow& window, Item& c, const ControlState& s, const QColor& background) = nullptr;
    // Beyond colours, font, enabled, visible.
    void (*show)(FormWindow& window, Item& c, const ControlState& s) = nullptr;
  };
  static const KindView& kindView(Kind kind);

  void build(const ControlDef& def);
  QWidget* parentFor(const ControlDef& def) const;
  void connectInput(Item& c);
  void applyWindow(const ControlState& s);
  void applyControl(Item& c, const ControlState& s);
  void applyColours(Item& c, const ControlState& s);
  void applyFont(Item& c, const ControlState& s);
  void applyRadioItems(Item& c, const ControlState& s);
  void showTabs(Item& pageControl);
  // Where Tab stops, in the order the form declares the controls: each shown, enabled control that takes input
  // and the focus, a group of choices once.
  std::vector<QWidget*> tabStops() const;
  // A text wider than its control: a read-only box's shrinks to fit, down to a size still read; what still does
  // not fit, and a label's, ends in an ellipsis with the whole text in the tool tip.
  void fitText(Item& c, const ControlState& s);
  // The colour a control shows, its parents' where it takes its parent's.
  Colour effectiveColour(qv::Control name) const;
  void refreshInheritedColours();
  void deliver(qv::Control name, UiEvent event);

  // Makes the native window transient for its owner's, before it is mapped.
  void holdAboveOwner();

  Controls& controls_;
  FormLogic& logic_;
  const FormDef& form_;
  FormWindow* owner_ = nullptr;
  QWidget* canvas_ = nullptr;
  std::unordered_map<std::string, Item> controlsByKey_;
  bool applying_ = false;
  bool applyingChange_ = false;  // apply(): a lamp follows the change, with a blink where it is back
  uint64_t flushNo_ = 0;
  struct Blink {
    Item* lamp;
    uint64_t since;  // the flush that showed it
  };
  std::vector<Blink> blinks_;
  std::vector<Item*> lamps_;
  bool built_ = false;
  bool placed_ = false;
};

}  // namespace qv::gui
