/*
 * Builds one top-level window from a form definition and keeps its widgets in step with the
 * control store. The constructor makes every control through the kindView table, which gives for
 * each kind its widget, its input wiring, its colour painting and how its state is shown, and then
 * applies the current state of the window and of every control. Afterwards the display calls
 * beginFlush, then apply for each changed key, then endFlush; the flush number ties lamp blinks to
 * flushes. Operator input goes the other way: signal handlers write the store, then deliver an
 * event to the form's logic, and any exception it throws is shown in a message box. applying_
 * marks store-driven updates so that signals fired by them are not taken as input, and
 * applyingChange_ marks a real change so a lamp may blink instead of settling.
 */
#include "platform/gui/FormWindow.h"

#include "platform/gui/PaintedControls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qv::gui {
namespace {

// The low byte is red: 0x0000FF00 gives green 255, and 0x00FF0000 gives blue 255.
QColor rgb(Colour c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// System colours come from the application's palette; anything else is a 0x00BBGGRR value.
QColor toQColor(Colour c) {
  const QPalette system = QApplication::palette();
  switch (c) {
    case colour::Window: return system.color(QPalette::Base);
    case colour::WindowText: return system.color(QPalette::Text);
    case colour::ButtonFace: return system.color(QPalette::Button);
    // Any other system colour falls back to the palette's button colour.
    default: return colour::isSystem(c) ? system.color(QPalette::Button) : rgb(c);
  }
}

// Background colours hold whatever the widget's state; text colours only for its enabled state, so that a
// disabled control still looks disabled.
void setBackground(QWidget* w, std::initializer_list<QPalette::ColorRole> roles, const QColor& c) {
  QPalette p = w->palette();
  for (QPalette::ColorRole role : roles) p.setColor(role, c);
  w->setPalette(p);
}

void setForeground(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      p.setColor(g, role, c);
  }
  w->setPalette(p);
}

QVector<int> panelWidths(const char* text) {
  QVector<int> widths;
  for (const QString& part : QString::fromUtf8(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    // Parts that parseInt rejects are dropped, and values are clamped: "50,abc,20000" gives {50,
    // 10000}.
    long long w = 0;
    if (parseInt(part, &w)) widths.append(static_cast<int>(std::clamp<long long>(w, 0, 10000)));
  }
  return widths;
}

// A chart's items are its bars: "value", or "value/colour" with the colour as a 0x00BBGGRR number.
QVector<ChartWidget::Bar> chartBars(const QStringList& items) {
  QVector<ChartWidget::Bar> bars;
  for (const QString& item : items) {
    const QStringList parts = item.split(QLatin1Char('/'));
    ChartWidget::Bar bar;
    long double value = 0;
    // An item whose value does not parse is no bar at all. With base 0, toUInt accepts a 0x
    // prefix, so "12/0x0000FF" is a bar of 12 in red; a colour that fails to parse leaves the
    // bar's default colour.
    if (!parseDouble(parts.first(), &value)) continue;
    bar.value = static_cast<double>(value);
    bool ok = false;
    const uint c = parts.size() > 1 ? parts[1].trimmed().toUInt(&ok, 0) : 0;
    if (ok) bar.color = toQColor(c);
    bars.append(bar);
  }
  return bars;
}

// Where a widget keeps its store key, for the events it reports.
constexpr const char* kKeyProperty = "qvKey";

QImage loadPicture(const char* path) {
  QImageReader reader(QString::fromUtf8(path));
  QImage image = reader.read();
  // A failed load still returns the null image, with a warning.
  if (image.isNull()) qWarning("picture %s: %s", path, qPrintable(reader.errorString()));
  return image;
}

}  // namespace

void showException(QWidget* parent, const QString& message) {
  QMessageBox::critical(parent, QApplication::applicationName(), message);
}

QString objectNameFor(std::string_view key) {
  // "Main.Edit1" gives "Edit1"; a key without a dot is taken whole.
  const size_t dot = key.rfind('.');
  return QString::fromUtf8(key.substr(dot == std::string_view::npos ? 0 : dot + 1));
}

FormWindow::FormWindow(Controls& controls, FormLogic& logic, FormWindow* owner)
    : QWidget(nullptr), controls_(controls), logic_(logic), form_(logic.form()), owner_(owner) {
  setObjectName(QString::fromUtf8(form_.name.c_str()));
  // No parent widget: a disabled owner would disable it too. A dialog's type is what makes the X11 window manager
  // take the transient parent (WM_TRANSIENT_FOR) and keep it above its owner.
  Qt::WindowFlags flags = (owner_ != nullptr ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint;
  if (form_.stayOnTop) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  setFixedSize(form_.clientWidth, form_.clientHeight);
  // Stays true until the initial state is applied, so signals raised by setText and similar calls
  // during building reach neither the store nor the logic.
  applying_ = true;  // building is no operator input

  // The client area scrolls when its controls reach beyond it, as a form does.
  int right = form_.clientWidth, bottom = form_.clientHeight;
  for (const ControlDef& def : form_.controls) {
    // Only top-level controls stretch the canvas, since children lie inside their parents, and
    // timers have no area. Example: client width 400 and a control at left 350 with width 100 make
    // the canvas 450 wide, and the area scrolls.
    if (!def.parent.none() || def.kind == Kind::Timer) continue;
    right = std::max(right, def.left + def.width);
    bottom = std::max(bottom, def.top + def.height);
  }
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The area itself is no stop of Tab: it would take the focus and show it nowhere.
  scroll->setFocusPolicy(Qt::NoFocus);
  canvas_ = new QWidget;
  canvas_->setObjectName(QStringLiteral("canvas"));
  canvas_->setFixedSize(right, bottom);
  canvas_->setAutoFillBackground(true);
  scroll->setWidget(canvas_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);

  // Built in declaration order, and parentFor requires a built parent, so a parent must come
  // before its children in the form's list.
  for (const ControlDef& def : form_.controls) build(def);
  // built_ is still false, so a colour change here does not refresh controls whose state is not
  // applied yet; each control applies its own right after.
  applyWindow(controls_.state(form_.name));
  for (const ControlDef& def : form_.controls)
    applyControl(controlsByKey_.at(std::string(def.name.key())), controls_.state(def.name));
  applying_ = false;
  built_ = true;
}

QWidget* FormWindow::parentFor(const ControlDef& def) const {
  if (def.parent.none()) return canvas_;
  auto it = controlsByKey_.find(std::string(def.parent.key()));
  // A parent must already be built and must be a widget; a timer cannot be one.
  if (it == controlsByKey_.end() || it->second.widget == nullptr)
    throw std::logic_error(std::string(form_.name.key()) + ": " + def.name.c_str() + " names an unknown parent " +
                           def.parent.c_str());
  return it->second.widget;
}

void FormWindow::build(const ControlDef& def) {
  const std::string key(def.name.key());
  // An unnamed or duplicate control stops the build with a logic_error.
  if (def.name.none() || controlsByKey_.count(key) != 0)
    throw std::logic_error(std::string(form_.name.key()) + ": control " + key + " declared twice or unnamed");
  Item c;
  c.def = &def;
  if (def.kind == Kind::Timer) {
    // Made as a child of the window and not started here; applyControl starts it while the control
    // is enabled.
    c.timer = new QTimer(this);
    c.timer->setInterval(def.interval);
    c.timer->setObjectName(objectNameFor(def.name.key()));
    connect(c.timer, &QTimer::timeout, this, [this, name = def.name] { deliver(name, UiEvent::Timer); });
    controlsByKey_.emplace(key, c);
    return;
  }

  QWidget* parent = parentFor(def);
  if (def.kind == Kind::TabSheet) {
    // parentFor has already found the parent, so the lookup succeeds. Pages are kept in
    // declaration order, and showTabs uses that order for the tabs.
    auto pc = controlsByKey_.find(std::string(def.parent.key()));
    if (pc->second.def->kind != Kind::PageControl)
      throw std::logic_error(std::string(form_.name.key()) + ": page " + key + " outside a page control");
    pc->second.pages.emplace_back(def.name);
  }

  const KindView& view = kindView(def.kind);
  // Only the Form kind reaches this throw, since timers returned above.
  if (view.make == nullptr) throw std::logic_error(std::string(form_.name.key()) + ": " + key + " cannot be a control");
  QWidget* w = view.make(c, parent);
  w->setObjectName(objectNameFor(def.name.key()));
  w->setProperty(kKeyProperty, QString::fromUtf8(def.name.c_str()));
  // A page's geometry is left to its tab widget.
  if (def.kind != Kind::TabSheet) w->setGeometry(def.left, def.top, def.width, def.height);
  c.widget = w;
  auto& stored = controlsByKey_.emplace(key, c).first->second;
  // Every Shape is a lamp; beginFlush walks this list.
  if (def.kind == Kind::Shape) lamps_.push_back(&stored);
  connectInput(stored);
}

void FormWindow::connectInput(Item& c) {
  const KindView& view = kindView(c.def->kind);
  // Containers get no event filter, so only non-container controls report mouse enter and leave.
  if (!view.container) c.widget->installEventFilter(this);
  if (view.input != nullptr) view.input(*this, c);
}

QWidget* FormWindow::widget(qv::Control name) const {
  auto it = controlsByKey_.find(std::string(name.key()));
  return it == controlsByKey_.end() ? nullptr : it->second.widget;
}

std::vector<std::string> FormWindow::keys() const {
  // The form's own key comes first, then every control's, timers included; the display maps each
  // key to this window and refuses a key that two windows share.
  std::vector<std::string> keys{std::string(form_.name.key())};
  for (const ControlDef& def : form_.controls) keys.emplace_back(def.name.key());
  return keys;
}

void FormWindow::apply(std::string_view key) {
  // The previous value is restored afterwards, so an apply made while applying_ is already set
  // leaves it set.
  const bool wasApplying = applying_;
  applying_ = true;
  if (key == form_.name.key()) {
    applyWindow(controls_.state(form_.name));
  } else {
    auto it = controlsByKey_.find(std::string(key));
    if (it != controlsByKey_.end()) {
      // Set only around a change delivered by a flush; the constructor's initial apply leaves it
      // false, so lamps settle at build rather than blink.
      applyingChange_ = true;
      applyControl(it->second, controls_.state(it->second.def->name));
      applyingChange_ = false;
    }
  }
  applying_ = wasApplying;
}

void FormWindow::beginFlush() {
  // Each flush of this window has its own number, and a blink records the number of the flush in
  // which it began.
  ++flushNo_;
  for (Item* lamp : lamps_) static_cast<LampWidget*>(lamp->widget)->beginFlush();
}

bool FormWindow::endFlush() {
  // A blink begun in this flush survives to the next one; an older blink ends by applying the
  // store's colour with applyingChange_ false, so the lamp settles. Example: a blink recorded at
  // flush 5 stays through flush 5 and ends at flush 6. A true result tells the display that
  // another flush is needed.
  std::erase_if(blinks_, [this](const Blink& b) {
    auto* lamp = static_cast<LampWidget*>(b.lamp->widget);
    if (!lamp->blinking()) return true;  // a later change ended it
    if (b.since == flushNo_) return false;
    applyColours(*b.lamp, controls_.state(b.lamp->def->name));
    return true;
  });
  return !blinks_.empty();
}

void FormWindow::applyWindow(const ControlState& s) {
  const QString caption = s.text;
  if (windowTitle() != caption) setWindowTitle(caption);
  const QColor background = toQColor(s.color);
  if (canvas_->palette().color(QPalette::Window) != background) {
    setBackground(canvas_, {QPalette::Window}, background);
    // During building this is skipped; each control applies its own colours next.
    if (built_) refreshInheritedColours();
  }
  setEnabled(s.enabled);
  // Only the first show centres the window on the primary screen; later shows keep whatever
  // position the window then has.
  if (s.visible && !isVisible()) {
    if (!placed_) {
      placed_ = true;
      if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    show();
  } else if (!s.visible && isVisible()) {
    hide();
  }
}

Colour FormWindow::effectiveColour(qv::Control name) const {
  // Climbs from Parent colours through parents to the form: a Label set to Parent inside a Panel
  // set to Parent takes the form's store colour. The 64-step cap bounds a cycle of parents, and a
  // form that is Parent itself falls back to the definition's colour.
  for (int depth = 0; depth < 64; ++depth) {
    const Colour c = controls_.color(name);
    if (c != colour::Parent) return c;
    auto it = controlsByKey_.find(std::string(name.key()));
    if (it == controlsByKey_.end()) break;  // the form itself
    name = !it->second.def->parent.none() ? it->second.def->parent : form_.name;
  }
  return form_.color;
}

void FormWindow::refreshInheritedColours() {
  // A parent's colour is no change of the lamps under it.
  const bool wasChange = std::exchange(applyingChange_, false);
  for (auto& [key, c] : controlsByKey_) {
    if (c.widget != nullptr) applyColours(c, controls_.state(c.def->name));
  }
  applyingChange_ = wasChange;
}

void FormWindow::applyColours(Item& c, const ControlState& s) {
  const KindView& view = kindView(c.def->kind);
  const QColor background = toQColor(s.color == colour::Parent ? effectiveColour(c.def->name) : s.color);
  const QColor text = toQColor(s.fontColor);
  if (view.palette) {
    // For palette kinds the raw store colour is cached along with the resolved colours, because
    // filled's autofill depends on whether the colour is Parent even when the resolved background
    // is the same; an unchanged triple skips painting altogether.
    const std::array<QRgb, 3> colours{static_cast<QRgb>(s.color), background.rgba(), text.rgba()};
    if (c.paletteColours == colours) return;
    c.paletteColours = colours;
  }
  if (c.textColour != text.rgba()) {
    setForeground(c.widget, text);
    c.textColour = text.rgba();
  }
  view.paint(*this, c, s, background);
}

void FormWindow::applyFont(Item& c, const ControlState& s) {
  // The first call always goes on, since no size is stored yet.
  if (c.fontSize == s.fontSize) return;
  const bool first = !c.fontSize.has_value();
  c.fontSize = s.fontSize;
  // A first call with size 0 and no bold leaves the inherited font untouched.
  if (first && s.fontSize == 0 && !c.def->bold) return;  // the window's font, as it has from the start
  // What the control does not set of its own it takes from its window.
  QFont f;
  if (c.def->bold) f.setBold(true);
  if (s.fontSize > 0) f.setPixelSize(s.fontSize);
  c.widget->setFont(f);
}

void FormWindow::applyRadioItems(Item& c, const ControlState& s) {
  const QList<QAbstractButton*> existing = c.radios->buttons();
  // Buttons are rebuilt only when their texts differ; button(i) finds them because their ids are
  // their item indexes.
  bool same = existing.size() == s.items.size();
  for (int i = 0; same && i < existing.size(); ++i) same = c.radios->button(i)->text() == s.items[i];
  if (!same) {
    for (QAbstractButton* b : existing) {
      c.radios->removeButton(b);
      delete b;
    }
    // Example: width 216, height 100, 2 columns and 5 items give 3 rows, cells 100 wide and
    // max(16, 78 / 3) = 26 high, and buttons 20 high; item 3 goes at (108, 44).
    const int columns = std::max(1, c.def->columns);
    const int rows = std::max<int>(1, (s.items.size() + columns - 1) / columns);
    const int cellWidth = (c.def->width - 16) / columns;
    const int cellHeight = std::max(16, (c.def->height - 22) / rows);
    for (int i = 0; i < s.items.size(); ++i) {
      auto* radio = new QRadioButton(s.items[i], c.widget);
      radio->setGeometry(8 + (i % columns) * cellWidth, 18 + (i / columns) * cellHeight, cellWidth,
                         std::min(cellHeight, 20));
      c.radios->addButton(radio, i);
      radio->show();
    }
  }
  // An index with no button, such as -1, leaves nothing checked. An exclusive group cannot uncheck
  // its checked button, hence the toggle of exclusivity.
  if (QAbstractButton* chosen = c.radios->button(s.itemIndex)) {
    chosen->setChecked(true);
  } else if (QAbstractButton* checked = c.radios->checkedButton()) {
    c.radios->setExclusive(false);
    checked->setChecked(false);
    c.radios->setExclusive(true);
  }
}

void FormWindow::showTabs(Item& pageControl) {
  auto* tabs = static_cast<QTabWidget*>(pageControl.widget);
  // Signals are blocked so that rebuilding the tabs is never reported as a change of tab.
  const QSignalBlocker blocker(tabs);
  // clear removes the tabs and not their pages; pages that are not visible get no tab, so tab
  // indexes count visible pages only.
  tabs->clear();
  for (const qv::Control page : pageControl.pages) {
    const ControlState s = controls_.state(page);
    if (!s.visible) continue;
    const int index = tabs->addTab(controlsByKey_.at(std::string(page.key())).widget, s.text);
    tabs->setTabEnabled(index, s.enabled);
  }
  // Example: with 3 pages, the middle one hidden, a store index of 2 is clamped to 1.
  if (tabs->count() > 0)
    tabs->setCurrentIndex(std::clamp(controls_.itemIndex(pageControl.def->name), 0, tabs->count() - 1));
}

void FormWindow::applyControl(Item& c, const ControlState& s) {
  if (c.timer != nullptr) {
    // A timer runs while enabled, and start is called only when it is idle, so applying the state
    // again does not restart the interval.
    if (!s.enabled) c.timer->stop();
    else if (!c.timer->isActive()) c.timer->start();
    return;
  }
  QWidget* w = c.widget;
  // Colours and font go before fitText, which measures with the widget's font.
  applyColours(c, s);
  applyFont(c, s);
  // A status bar's tool tip is its panels' texts whole, which it keeps itself; the hint would wipe it.
  if (c.def->kind != Kind::StatusBar && w->toolTip() != s.hint) w->setToolTip(s.hint);
  w->setEnabled(s.enabled);
  const KindView& view = kindView(c.def->kind);
  // A page is shown by its tab, which its page control shows.
  if (c.def->kind != Kind::TabSheet && w->isVisibleTo(w->parentWidget()) != s.visible) w->setVisible(s.visible);
  if (view.show != nullptr) view.show(*this, c, s);
  fitText(c, s);
}

// Every kind of control in one table: the widget the window makes for it, the operator's input it hands to the
// store and the logic, how its colours show, and how the rest of its state shows.
const FormWindow::KindView& FormWindow::kindView(Kind kind) {
  using Roles = std::initializer_list<QPalette::ColorRole>;
  // Containers, labels, check boxes and the status bar: filled only where they have a colour of their own.
  static constexpr auto filled = [](FormWindow& f, Item& c, const ControlState& s, const QColor& background) {
    QWidget* w = c.widget;
    const bool changed = w->palette().color(QPalette::Window) != background;
    setBackground(w, Roles{QPalette::Window}, background);
    // A tab sheet always fills its background; other kinds fill only when their store colour is
    // not Parent.
    w->setAutoFillBackground(s.color != colour::Parent || c.def->kind == Kind::TabSheet);
    // What takes this container's colour follows it.
    if (changed && f.built_ && kindView(c.def->kind).container) f.refreshInheritedColours();
  };
  static constexpr auto boxed = [](FormWindow&, Item& c, const ControlState&, const QColor& background) {
    setBackground(c.widget, Roles{QPalette::Base, QPalette::Button}, background);
  };
  static constexpr auto label = [](FormWindow&, Item& c, const ControlState& s) {
    auto* l = static_cast<QLabel*>(c.widget);
    if (l->text() != s.text) l->setText(s.text);
  };
  // Indexed by the numeric value of Kind; members not named are left null or false, such as make
  // for Form and Timer.
  static const KindView views[] = {
      {.kind = Kind::Form},
      {.kind = Kind::Panel,
       .make = [](Item&, QWidget* parent) -> QWidget* {
         auto* panel = new QLabel(parent);
         panel->setTextFormat(Qt::PlainText);
         panel->setAlignment(Qt::AlignCenter);
         panel->setFrameShape(QFrame::Panel);
         panel->setFrameShadow(QFrame::Raised);
         return panel;
       },
       .container = true,
       .palette = true,
       .paint = filled,
       .show = label},
      {.kind = Kind::GroupBox,
       .make = [](Item&, QWidget* parent) -> QWidget* { return new FrameBox(parent); },
       .container = true,
       .palette = true,
       .paint = filled,
       .show = [](FormWindow&, Item& c,
                  const ControlState& s) { static_cast<QGroupBox*>(c.widget)->setTitle(s.text); }},
      {.kind = Kind::Label,
       .make = [](Item&, QWidget* parent) -> QWidget* {
         auto* l = new QLabel(parent);
         l->setTextFormat(Qt::PlainText);
         return l;
       },
       .palette = true,
       .paint = filled,
       .show = label},
      {.kind = Kind::Edit,
       .make = [](Item& c, QWidget* parent) -> QWidget* {
         auto* edit = new QLineEdit(parent);
         edit->setReadOnly(c.def->readOnly);
         if (c.def->maxLength > 0) edit->setMaxLength(c.def->maxLength);
         if (c.def->digitsOnly) {
           // The validator allows digits only, the empty text included.
           edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
           edit->setInputMethodHints(Qt::ImhDigitsOnly);
         }
         return edit;
       },
       .input =
           [](FormWindow& f, Item& c) {
             const Control key = c.def->name;
             // textEdited comes only from the operator, not from setText, so no applying_ check is
             // needed here.
             connect(static_cast<QLineEdit*>(c.widget), &QLineEdit::textEdited, &f, [&f, key](const QString& text) {
               f.controls_.setText(key, text);
               f.deliver(key, UiEvent::Change);
             });
           },
       .palette = true,
       .paint = boxed,
       .show =
           [](FormWindow&, Item& c, const ControlState& s) {
             auto* edit = static_cast<QLineEdit*>(c.widget);
             if (edit->text() != s.text) edit->setText(s.text);
           }},
      {.kind = Kind::Button,
       .make = [](Item&, QWidget* parent) -> QWidget* { return new QPushButton(parent); },
       .input =
           [](FormWindow& f, Item& c) {
             // A button has no state in the store; a click only goes to the logic.
             connect(static_cast<QPushButton*>(c.widget), &QPushButton::clicked, &f,
                     [&f, key = c.def->name] { f.deliver(key, UiEvent::Click); });
           },
       .palette = true,
       .paint = [](FormWindow&, Item& c, const ControlState&,
                   const QColor& background) { setBackground(c.widget, Roles{QPalette::Button}, background); },
       .show =
           [](FormWindow&, Item& c, const ControlState& s) {
             auto* button = static_cast<QPushButton*>(c.widget);
             if (button->text() != s.text) button->setText(s.text);
           }},
      {.kind = Kind::CheckBox,
       .make = [](Item&, QWidget* parent) -> QWidget* { return new QCheckBox(parent); },
       .input =
           [](FormWindow& f, Item& c) {
             connect(static_cast<QCheckBox*>(c.widget), &QCheckBox::clicked, &f, [&f, key = c.def->name](bool on) {
               f.controls_.setChecked(key, on);
               f.deliver(key, UiEvent::Click);
             });
           },
       .palette = true,
       .paint = filled,
       .show =
           [](FormWindow&, Item& c, const ControlState& s) {
             auto* box = static_cast<QCheckBox*>(c.widget);
             box->setText(s.text);
             box->setChecked(s.checked);
           }},
      {.kind = Kind::RadioGroup,
       .make = [](Item& c, QWidget* parent) -> QWidget* {
         auto* group = new FrameBox(parent);
         c.radios = new QButtonGroup(group);
         return group;
       },
       .input =
           [](FormWindow& f, Item& c) {
             // The id is the item index that applyRadioItems gave the button.
             connect(c.radios, &QButtonGroup::idClicked, &f, [&f, key = c.def->name](int index) {
               f.controls_.setItemIndex(key, index);
               f.deliver(key, UiEvent::Click);
             });
           },
       .container = true,
       .palette = true,
       .paint = filled,
       .show =
           [](FormWindow& f, Item& c, const ControlState& s) {
             static_cast<QGroupBox*>(c.widget)->setTitle(s.text);
             f.applyRadioItems(c, s);
           }},
      {.kind = Kind::ComboBox,
       .make = [](Item&, QWidget* parent) -> QWidget* { return new QComboBox(parent); },
       .input =
           [](FormWindow& f, Item& c) {
             connect(static_cast<QComboBox*>(c.widget), &QComboBox::activated, &f, [&f, key = c.def->name](int index) {
               f.controls_.selectItem(key, index);
               f.deliver(key, UiEvent::Change);
             });
           },
       .palette = true,
       .paint = boxed,
       .show =
           [](FormWindow&, Item& c, const ControlState& s) {
             auto* combo = static_cast<QComboBox*>(c.widget);
             QStringList shown;
             for (int i = 0; i < combo->count(); ++i) shown.append(combo->itemText(i));
             if (shown != s.items) {
               combo->clear();
               combo->addItems(s.items);
             }
             // An index outside the items shows no selection.
             combo->setCurrentIndex(s.itemIndex >= 0 && s.itemIndex < combo->count() ? s.itemIndex : -1);
           }},
      {.kind = Kind::ProgressBar,
       .make = [](Item& c, QWidget* parent) -> QWidget* {
         auto* bar = new QProgressBar(parent);
         // A bar taller than it is wide runs vertically.
         bar->setOrientation(c.def->height > c.def->width ? Qt::Vertical : Qt::Horizontal);
         bar->setTextVisible(false);
         return bar;
       },
       .palette = true,
       .paint =
           [](FormWindow&, Item& c, const ControlState& s, const QColor& background) {
             // A system colour keeps the style's own highlight.
             if (!colour::isSystem(s.color)) setBackground(c.widget, Roles{QPalette::Highlight}, background);
           },
       .show =
           [](FormWindow&, Item& c, const ControlState& s) {
             auto* bar = static_cast<QProgressBar*>(c.widget);
             // A maximum below the minimum is raised to it, so the range is never inverted.
             bar->setRange(s.minimum, std::max(s.minimum, s.maximum));
             bar->setValue(s.position);
           }},
      {.kind = Kind::Gauge,
       .make = [](Item&, QWidget* parent) -> QWidget* { return new GaugeWidget(parent); },
       .paint = [](FormWindow&, Item& c, const ControlState&,
                   const QColor& background) { static_cast<GaugeWidget*>(c.widget)->setForeColor(background); },
       .show =
           [](FormWindow&, Item& c, const ControlState& s) {
             auto* gauge = static_cast<GaugeWidget*>(c.widget);
             gauge->setRange(s.minimum, s.maximum);
             gauge->setPosition(s.position);
           }},
      {.kind = Kind::Shape,
       .make = [](Item&, QWidget* parent) -> QWidget* { return new LampWidget(parent); },
       .paint =
           [](FormWindow& f, Item& c, const ControlState&, const QColor& background) {
             auto* lamp = static_cast<LampWidget*>(c.widget);
             // Outside a change (building, an inherited-colour refresh, the end of a blink) the
             // lamp settles. In a change, when follow reports true the lamp is recorded with this
             // flush's number; a lamp already recorded gets the new number, so its blink lasts
             // until the flush after its latest change.
             if (!f.applyingChange_) {
               lamp->settle(background);
             } else if (lamp->follow(background)) {
               auto it =
                   std::find_if(f.blinks_.begin(), f.blinks_.end(), [&c](const Blink& b) { return b.lamp == &c; });
               if (it != f.blinks_.end()) {
                 it->since = f.flushNo_;
               } else {
                 f.blinks_.push_back({&c, f.flushNo_});
               }
             }
           }},
      {.kind = Kind::StatusBar,
       .make = [](Item& c, QWidget* parent) -> QWidget* {
         return new StatusBarWidget(parent, panelWidths(c.def->panelWidths));
       },
       .palette = true,
       .paint = filled,
       .show = [](FormWindow&, Item& c,
                  const ControlState& s) { static_cast<StatusBarWidget*>(c.widget)->setPanels(s.items); }},
      {.kind = Kind::PageControl,
       .make = [](Item&, QWidget* parent) -> QWidget* { return new QTabWidget(parent); },
       .input =
           [](FormWindow& f, Item& c) {
             const Control key = c.def->name;
             connect(static_cast<QTabWidget*>(c.widget), &QTabWidget::currentChanged, &f, [&f, key](int index) {
               // Guarded because the tab widget raises this signal for changes made by code as
               // well.
               if (f.applying_) return;
               f.controls_.setItemIndex(key, index);
               f.deliver(key, UiEvent::Change);
             });
           },
       .container = true,
       .palette = true,
       .paint = filled,
       .show = [](FormWindow& f, Item& c, const ControlState&) { f.showTabs(c); }},
      {.kind = Kind::TabSheet,
       .make = [](Item& c, QWidget* parent) -> QWidget* {
         // A page belongs to its page control from the start, with its tab shown or not.
         auto* page = new QWidget;
         // The definition's caption is a start only; showTabs sets the store's text.
         static_cast<QTabWidget*>(parent)->addTab(page, QString::fromUtf8(c.def->caption));
         return page;
       },
       .container = true,
       .palette = true,
       .paint = filled,
       .show = [](FormWindow& f, Item& c,
                  const ControlState&) { f.showTabs(f.controlsByKey_.at(std::string(c.def->parent.key()))); }},
      {.kind = Kind::Memo,
       .make = [](Item& c, QWidget* parent) -> QWidget* {
         auto* memo = new QPlainTextEdit(parent);
         memo->setReadOnly(c.def->readOnly);
         memo->setLineWrapMode(QPlainTextEdit::NoWrap);
         return memo;
       },
       .input =
           [](FormWindow& f, Item& c) {
             auto* memo = static_cast<QPlainTextEdit*>(c.widget);
             connect(memo, &QPlainTextEdit::textChanged, &f, [&f, key = c.def->name, memo] {
               // textChanged also fires on setPlainText, hence the guard. The text is split into
               // lines at '\n'.
               if (f.applying_) return;
               f.controls_.setItems(key, memo->toPlainText().split(QLatin1Char('\n')));
               f.deliver(key, UiEvent::Change);
             });
           },
       .palette = true,
       .paint = boxed,
       .show =
           [](FormWindow&, Item& c, const ControlState& s) {
             auto* memo = static_cast<QPlainTextEdit*>(c.widget);
             const QString text = s.items.join(QLatin1Char('\n'));
             if (memo->toPlainText() != text) {
               memo->setPlainText(text);
               // After the text is replaced, the cursor moves to the end so the newest line is in
               // view.
               memo->moveCursor(QTextCursor::End);
             }
           }},
      {.kind = Kind::Image,
       .make = [](Item& c, QWidget* parent) -> QWidget* {
         auto* image = new QLabel(parent);
         // Stretched to the control's size without keeping the aspect ratio; a picture that failed
         // to load gives an empty pixmap.
         image->setPixmap(QPixmap::fromImage(
             loadPicture(c.def->picture)
                 .scaled(c.def->width, c.def->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
         return image;
       },
       // A picture shows its own pixels: nothing of its colours to paint.
       .paint = [](FormWindow&, Item&, const ControlState&, const QColor&) {}},
      {.kind = Kind::Chart,
       .make = [](Item&, QWidget* parent) -> QWidget* { return new ChartWidget(parent); },
       .paint = [](FormWindow&, Item& c, const ControlState&,
                   const QColor& background) { static_cast<ChartWidget*>(c.widget)->setBackground(background); },
       .show =
           [](FormWindow&, Item& c, const ControlState& s) {
             auto* chart = static_cast<ChartWidget*>(c.widget);
             chart->setTitle(s.text);
             chart->setBars(chartBars(s.items));
           }},
      {.kind = Kind::Timer},
  };
  const auto at = static_cast<size_t>(kind);
  // A table row out of step with the enum, or a kind beyond the table, is a logic_error.
  if (at >= std::size(views) || views[at].kind != kind) throw std::logic_error("a kind of control without its view");
  return views[at];
}

void FormWindow::deliver(qv::Control name, UiEvent event) {
  try {
    // Exceptions from the logic never reach the event loop; one that is not a std::exception is
    // shown with an empty message.
    logic_.onEvent(name, event);
  } catch (const std::exception& e) {
    showException(this, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    showException(this, QString());
  }
}

void FormWindow::holdAboveOwner() {
  if (owner_ == nullptr) return;
  // The show has created this native window and not mapped it yet; the owner's is created when it has none.
  owner_->winId();
  if (QWindow* own = windowHandle(); own != nullptr && own->transientParent() != owner_->windowHandle())
    own->setTransientParent(owner_->windowHandle());
}

void FormWindow::showEvent(QShowEvent* event) {
  holdAboveOwner();
  QWidget::showEvent(event);
  // A show that comes from the window system, not from a call to show, neither reports Show nor
  // resets the focus.
  if (event->spontaneous()) return;
  controls_.setVisible(form_.name, true);
  deliver(form_.name, UiEvent::Show);
  // Each time it opens, the window's keyboard starts at its first stop.
  if (const std::vector<QWidget*> stops = tabStops(); !stops.empty()) stops.front()->setFocus(Qt::TabFocusReason);
}

void FormWindow::closeEvent(QCloseEvent* event) {
  // The store is set invisible before the logic hears of the close, so the logic can refuse by
  // making the form visible again.
  controls_.setVisible(form_.name, false);
  deliver(form_.name, UiEvent::Close);
  // A form refuses a close by showing itself again: the window stays, and nobody hears of a close.
  if (controls_.visible(form_.name)) {
    event->ignore();
    return;
  }
  event->accept();
  // closed is emitted only for a close that was accepted.
  emit closed();
}

void FormWindow::fitText(Item& c, const ControlState& s) {
  const bool label = c.def->kind == Kind::Label;
  const bool box = c.def->kind == Kind::Edit && c.def->readOnly;
  // Only labels and read-only edits are fitted, and only single-line text.
  if ((!label && !box) || s.text.contains(QLatin1Char('\n'))) return;
  QWidget* w = c.widget;
  // Blanks at the end of a caption take room but show nothing: they may be cut.
  qsizetype end = s.text.size();
  while (end > 0 && s.text[end - 1].isSpace()) --end;
  const QString shown = s.text.left(end);
  int room = 0;
  QFont font = w->font();
  if (label) {
    room = static_cast<QLabel*>(w)->contentsRect().width();
  } else {
    // A line edit's frame, its own margin of 2 either side, and the cursor's pixel.
    constexpr int kEditMargin = 2;
    // Example: width 100 and a frame of 2 leave 100 - 4 - 4 - 1 = 91 pixels.
    room = w->width() - 2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w) - 2 * kEditMargin - 1;
    constexpr int kSmallestReadPx = 7;
    const int basePx = s.fontSize > 0 ? s.fontSize : QFontInfo(this->font()).pixelSize();
    int px = basePx;
    // The size drops one pixel at a time until the text fits; it stops at 7 even when it still
    // does not fit, and then the text is elided below.
    for (; px > kSmallestReadPx; --px) {
      font.setPixelSize(px);
      if (QFontMetrics(font).horizontalAdvance(shown) <= room) break;
    }
    font.setPixelSize(px);
    // The font is set only when the pixel size differs.
    if (QFontInfo(w->font()).pixelSize() != px) w->setFont(font);
  }
  const QFontMetrics metrics(font);
  // Text that fits keeps the hint as its tooltip.
  if (metrics.horizontalAdvance(shown) <= room) return;
  const QString elided = metrics.elidedText(shown, Qt::ElideRight, room);
  if (label) {
    static_cast<QLabel*>(w)->setText(elided);
  } else {
    auto* edit = static_cast<QLineEdit*>(w);
    edit->setText(elided);
    // The cursor goes to 0 so that the start of the text is in view.
    edit->setCursorPosition(0);
  }
  // The tooltip gives the whole text, after the hint when there is one.
  w->setToolTip(s.hint.isEmpty() ? s.text : s.hint + QLatin1Char('\n') + s.text);
}

std::vector<QWidget*> FormWindow::tabStops() const {
  const auto takesTab = [](const QWidget* w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
  };
  std::vector<QWidget*> stops;
  // Stops follow the order in which the form declares its controls, not the order of the widgets.
  for (const ControlDef& def : form_.controls) {
    auto it = controlsByKey_.find(std::string(def.name.key()));
    if (it == controlsByKey_.end() || it->second.widget == nullptr) continue;
    const Item& c = it->second;
    if (c.radios != nullptr) {
      // A group of choices is one stop: its chosen item, or its first; the arrow keys move within it.
      QWidget* stop = c.radios->checkedButton();
      if (stop == nullptr || !takesTab(stop)) {
        stop = nullptr;
        for (QAbstractButton* radio : c.radios->buttons()) {
          if (takesTab(radio)) {
            stop = radio;
            break;
          }
        }
      }
      if (stop != nullptr) stops.push_back(stop);
    } else if (kindView(def.kind).input != nullptr && takesTab(c.widget)) {
      stops.push_back(c.widget);
    }
  }
  return stops;
}

bool FormWindow::focusNextPrevChild(bool next) {
  const std::vector<QWidget*> stops = tabStops();
  // With no stops, Qt's own order applies.
  if (stops.empty()) return QWidget::focusNextPrevChild(next);
  // Where the focus is: a stop, a part of one (a page control's tabs), or another item of a stop's group.
  const QWidget* current = focusWidget();
  auto at = std::find(stops.begin(), stops.end(), current);
  if (at == stops.end() && current != nullptr) {
    at = std::find_if(stops.begin(), stops.end(), [current](const QWidget* stop) {
      return stop->isAncestorOf(current) ||
             (qobject_cast<const QRadioButton*>(current) != nullptr && stop->parentWidget() == current->parentWidget());
    });
  }
  const auto n = static_cast<ptrdiff_t>(stops.size());
  // When focus is on no stop, the step starts before the first stop or after the last. With 3
  // stops, Tab gives index 0 and Shift+Tab gives index 2; Tab at index 2 wraps to 0.
  const ptrdiff_t i = at == stops.end() ? (next ? -1 : n) : at - stops.begin();
  stops[static_cast<size_t>(((i + (next ? 1 : -1)) % n + n) % n)]->setFocus(next ? Qt::TabFocusReason
                                                                                 : Qt::BacktabFocusReason);
  return true;
}

void FormWindow::keyPressEvent(QKeyEvent* event) {
  // Only unmodified or keypad keys are handled here; everything else goes to the base class.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Return clicks the focused button of any kind (push, check or radio) if it is enabled.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()); button != nullptr && button->isEnabled()) {
          button->click();
          return;
        }
        break;
      case Qt::Key_Escape:
        // Escape closes only windows with an owner, and it goes through close, so closeEvent still
        // lets the logic refuse.
        if (owner_ != nullptr) {
          close();
          return;
        }
        break;
      default: break;
    }
  }
  QWidget::keyPressEvent(event);
}

bool FormWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
    // Only widgets given a key at build are reported.
    const QString key = watched->property(kKeyProperty).toString();
    auto it = key.isEmpty() ? controlsByKey_.end() : controlsByKey_.find(key.toStdString());
    if (it != controlsByKey_.end())
      deliver(it->second.def->name, event->type() == QEvent::Enter ? UiEvent::MouseEnter : UiEvent::MouseLeave);
  }
  // The event is never consumed here.
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv::gui
