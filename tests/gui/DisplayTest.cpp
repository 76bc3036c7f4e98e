/*
 * Checks the Qt display layer against one declared test form: a Display built over a Controls
 * store turns each ControlDef into a widget named after it at its place, and RecordingLogic logs
 * every event the window hands back. Writes to the store, even from another thread, reach the
 * widgets only when the display flushes, which the tests await with waitForDisplay. Operator input
 * goes the other way, into the store first and then to the logic as an event. The fixture relies
 * on member order: the store must exist before the logic and the display take it.
 */
#include "TestFormControls.h"
#include "platform/gui/Display.h"
#include "platform/gui/PaintedControls.h"
#include "support/DisplayWait.h"
#include "support/ImageDiff.h"
#include "support/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace qv::gui {
namespace {

// Declares one control of each kind the tests use, with nested parents: the inheriting edit, gauge
// and lamp sit in the group box, and the label sits on the second tab sheet. Tab sheets get no
// geometry of their own. The combo is declared with index 1, which the first test reads back as
// "19200". The timer has a 5 ms period and starts disabled.
FormDef testForm() {
  FormDef form;
  form.name = testctl::FormTest;
  form.caption = "Test window";
  form.clientWidth = 400;
  form.clientHeight = 300;
  form.color = colour::Background;
  form.controls = {
      place(Kind::Edit, testctl::EditA, kFormItself, 10, 10, 80, 20, "0"),
      place(Kind::Button, testctl::BtnA, kFormItself, 100, 10, 60, 24, "Go"),
      place(Kind::CheckBox, testctl::CheckA, kFormItself, 170, 10, 80, 18, "Log"),
      place(Kind::RadioGroup, testctl::RadioA, kFormItself, 10, 40, 160, 46, " Protocol ").list("UR\nCAN").cols(2),
      place(Kind::ComboBox, testctl::ComboA, kFormItself, 180, 40, 90, 22).list("9600\n19200", 1),
      place(Kind::GroupBox, testctl::Group, kFormItself, 10, 90, 200, 60, " Group "),
      place(Kind::Edit, testctl::EditInherit, testctl::Group, 10, 24, 80, 20).paint(colour::Parent),
      place(Kind::Gauge, testctl::GaugeA, testctl::Group, 100, 20, 20, 36).span(0, 5000).paint(colour::Lime),
      place(Kind::Shape, testctl::LampA, testctl::Group, 130, 24, 20, 20).paint(colour::White),
      place(Kind::PageControl, testctl::Pages, kFormItself, 10, 160, 300, 100),
      place(Kind::TabSheet, testctl::Page1, testctl::Pages, 0, 0, 0, 0, "One"),
      place(Kind::TabSheet, testctl::Page2, testctl::Pages, 0, 0, 0, 0, "Two"),
      place(Kind::Label, testctl::Label1, testctl::Page2, 4, 4, 60, 14, "on two"),
      place(Kind::TabSheet, testctl::Page3, testctl::Pages, 0, 0, 0, 0, "Three"),
      place(Kind::Memo, testctl::MemoA, kFormItself, 320, 10, 70, 100).list("first"),
      place(Kind::StatusBar, testctl::Status, kFormItself, 0, 281, 400, 19).panels("50,60"),
      place(Kind::Timer, testctl::TimerA, kFormItself, 0, 0, 0, 0).every(5).disable(),
  };
  return form;
}

// Records each event as its control's key and kind, in order, for count() to search. With
// throwOnClick set, a click on BtnA throws after it is recorded, so the exception test still sees
// the click in the log.
struct RecordingLogic : DeclaredForm {
  explicit RecordingLogic(Controls& c) : DeclaredForm(c, testForm()) {}
  void onEvent(Control control, UiEvent event) override {
    events.emplace_back(std::string(control.key()), event);
    if (control == testctl::BtnA && throwOnClick) throw std::runtime_error("the handler failed");
  }
  std::vector<std::pair<std::string, UiEvent>> events;
  bool throwOnClick = false;
};

// Types as the operator does, one key at a time.
void type(QWidget* w, const QString& text) {
  for (QChar ch : text) {
    // Key code 0 with text makes the edit insert that character as a keystroke would, so each
    // character raises its own Change: two for "42".
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
  }
}

// Spins the event loop for a wall-clock span rather than until a condition, so flushes the display
// schedules by itself, such as the one that ends a lamp's blink, get to run.
void processFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Members are built in declaration order, so controls exists before logic and display take it, and
// window binds to the form window that addWindow creates for logic. Each test gets a fresh store
// and display.
class DisplayTest : public ::testing::Test {
 protected:
  DisplayTest() : logic(controls), display(controls), window(display.addWindow(logic)) {}
  template <typename W>
  W* find(const char* name) {
    // Looks widgets up by object name; objectNameFor maps a key such as "FormTest.Label1" to
    // "Label1", so the bare control name is enough here.
    return window.findChild<W*>(QString::fromLatin1(name));
  }
  // Counts exact (key, event) pairs in the log, e.g. two ("EditA", Change) entries after typing
  // "42".
  size_t count(std::string_view control, UiEvent event) const {
    return static_cast<size_t>(std::count(logic.events.begin(), logic.events.end(),
                                          std::pair<std::string, UiEvent>(std::string(control), event)));
  }

  Controls controls;
  RecordingLogic logic;
  Display display;
  FormWindow& window;
};

TEST_F(DisplayTest, EveryControlIsAWidgetNamedAfterItAtItsPlace) {
  for (const ControlDef& def : window.form().controls) {
    // A timer is a QTimer, not a widget, so it has no geometry to compare.
    if (def.kind == Kind::Timer) continue;
    QWidget* w = window.findChild<QWidget*>(objectNameFor(def.name.key()));
    ASSERT_NE(w, nullptr) << def.name;
    EXPECT_EQ(w, window.widget(def.name));
    // Tab sheets were declared at 0,0,0,0 and take whatever place their page control gives them,
    // so only their presence is checked.
    if (def.kind != Kind::TabSheet) {
      EXPECT_EQ(w->geometry(), QRect(def.left, def.top, def.width, def.height)) << def.name;
    }
  }
  EXPECT_EQ(objectNameFor("FormTest.Label1"), "Label1");
  EXPECT_EQ(find<QLineEdit>("EditA")->text(), "0");
  EXPECT_EQ(find<QComboBox>("ComboA")->currentText(), "19200");
  EXPECT_EQ(find<QPlainTextEdit>("MemoA")->toPlainText(), "first");
  EXPECT_EQ(window.windowTitle(), "Test window");
  EXPECT_EQ(window.size(), QSize(400, 300));
}

TEST_F(DisplayTest, AWorkersBurstOfWritesIsShownOnTheGuiThread) {
  std::thread worker([this] {
    for (int i = 1; i <= 500; ++i) {
      controls.setText(testctl::EditA, QString::number(i));
      controls.setPosition(testctl::GaugeA, i * 10);
      controls.setPanel(testctl::Status, 1, QStringLiteral(" step %1").arg(i));
    }
  });
  // Joining before any event processing means no flush could have run during the 500 writes.
  worker.join();
  // Nothing was touched by the worker itself: the widgets still show the old state.
  EXPECT_EQ(find<QLineEdit>("EditA")->text(), "0");
  test::waitForDisplay(display);
  EXPECT_EQ(find<QLineEdit>("EditA")->text(), "500");
  // The gauge spans 0 to 5000 and the last position is 500 * 10 = 5000, which is 100 percent.
  EXPECT_EQ(find<GaugeWidget>("GaugeA")->percent(), 100);
  // The status bar was declared with two panels, and only panel 1 was written, so panel 0 keeps
  // its empty text.
  EXPECT_EQ(find<StatusBarWidget>("Status")->panels(), (QStringList{"", " step 500"}));
  EXPECT_TRUE(controls.takeChanged().empty()) << "one flush took every change";
}

// A worker writing without pause is followed at the display's pace, not at its own, and what it wrote last is
// what shows.
TEST_F(DisplayTest, AStreamOfWritesIsShownAtMostOncePerFlushPeriod) {
  // Starts from a flushed display so that changes from construction are not part of the timed
  // span.
  test::waitForDisplay(display);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 1; i <= 300; ++i) {
      controls.setText(testctl::EditA, QString::number(i));
      controls.toggleLamp(testctl::LampA, colour::Lime);
      // The 1 ms pause stretches the 300 writes over at least 300 ms, several flush periods.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
  });
  QElapsedTimer t;
  t.start();
  // Flushes are counted from here, so only those during and right after the stream are compared
  // with the rate.
  const uint64_t before = display.flushes();
  while (!done) QApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  test::waitForDisplay(display);
  const double seconds = static_cast<double>(t.elapsed()) / 1000.0;
  const uint64_t flushes = display.flushes() - before;
  EXPECT_GE(flushes, 2u) << "the display followed while the worker wrote";
  // The flush that ends a blink is the period's own flush.
  EXPECT_LE(static_cast<double>(flushes), Display::kFlushesPerSecond * seconds + 3);
  EXPECT_EQ(find<QLineEdit>("EditA")->text(), "300");
}

// A lamp shows each flush's colour; one toggled an even number of times since the last flush, and so back at the
// colour it shows, shows the other state until the next flush: it still blinks. And it paints its own
// background, so that a toggle repaints the lamp alone.
TEST_F(DisplayTest, ALampTogglingBetweenTwoFlushesStillBlinks) {
  auto* lamp = find<LampWidget>("LampA");
  // With this attribute Qt does not clear the widget before its paint event, so the lamp must fill
  // its whole rectangle itself.
  EXPECT_TRUE(lamp->testAttribute(Qt::WA_OpaquePaintEvent));
  // A yellow group makes the lamp's own background fill checkable at the end, through its corner
  // pixel.
  controls.setColor(testctl::Group, colour::Yellow);
  const QColor white(255, 255, 255), lime(0, 255, 0);
  struct Case {
    int toggles;
    QColor shown;  // right after the flush
    bool blinking;
  } cases[] = {{1, lime, false}, {2, white, true}, {3, white, false}, {4, lime, true}, {0, white, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toggles);
    for (int i = 0; i < c.toggles; ++i) controls.toggleLamp(testctl::LampA, colour::Lime);
    test::waitForDisplay(display);
    EXPECT_EQ(lamp->brush(), c.shown);
    EXPECT_EQ(lamp->blinking(), c.blinking);
    // The next flush comes by itself and shows the store's colour.
    const uint64_t flushes = display.flushes();
    // Only a blinking lamp needs one more flush, and three flush periods leave room for the
    // display to run it on its own.
    if (c.blinking) {
      processFor(3 * Display::kFlushPeriodMs);
      EXPECT_GT(display.flushes(), flushes);
    }
    // Once any blink is over, the widget agrees with the store, whichever colour this case left
    // there.
    const Colour stored = controls.color(testctl::LampA);
    EXPECT_EQ(lamp->brush(), stored == colour::White ? white : lime);
    EXPECT_FALSE(lamp->blinking());
  }
  // grab paints the lamp alone into an image, so its corner pixel shows what the lamp filled its
  // background with.
  const QImage painted = lamp->grab().toImage();
  EXPECT_EQ(QColor(painted.pixel(0, 0)), QColor(255, 255, 0)) << "its corner is its group's background";
}

TEST_F(DisplayTest, OperatorInputGoesIntoTheStoreAndThenToTheLogic) {
  auto* edit = find<QLineEdit>("EditA");
  // Clearing first makes the typed text exactly "42" rather than text added to the declared "0".
  edit->clear();
  type(edit, QStringLiteral("42"));
  EXPECT_EQ(controls.text(testctl::EditA), "42");
  EXPECT_EQ(count("EditA", UiEvent::Change), 2u);

  find<QPushButton>("BtnA")->click();
  EXPECT_EQ(count("BtnA", UiEvent::Click), 1u);

  find<QCheckBox>("CheckA")->click();
  EXPECT_TRUE(controls.checked(testctl::CheckA));
  EXPECT_EQ(count("CheckA", UiEvent::Click), 1u);

  // The radio group is a QGroupBox holding one QRadioButton per item, two here from "UR\nCAN".
  const auto radios = find<QGroupBox>("RadioA")->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 2);
  radios[1]->click();
  EXPECT_EQ(controls.itemIndex(testctl::RadioA), 1);
  EXPECT_EQ(count("RadioA", UiEvent::Click), 1u);

  auto* combo = find<QComboBox>("ComboA");
  // setCurrentIndex alone is a programmatic change. activated is the signal a user's choice emits,
  // so it is emitted by hand to stand for the operator.
  combo->setCurrentIndex(0);
  emit combo->activated(0);
  EXPECT_EQ(controls.itemIndex(testctl::ComboA), 0);
  EXPECT_EQ(controls.text(testctl::ComboA), "9600");

  QEvent enter(QEvent::Enter), leave(QEvent::Leave);
  // Enter and Leave sent straight to the button stand for the pointer crossing it, and each is
  // recorded once.
  QApplication::sendEvent(find<QPushButton>("BtnA"), &enter);
  QApplication::sendEvent(find<QPushButton>("BtnA"), &leave);
  EXPECT_EQ(count("BtnA", UiEvent::MouseEnter), 1u);
  EXPECT_EQ(count("BtnA", UiEvent::MouseLeave), 1u);

  // What the operator put into the store comes back unchanged.
  test::waitForDisplay(display);
  EXPECT_EQ(edit->text(), "42");
  EXPECT_TRUE(find<QCheckBox>("CheckA")->isChecked());
}

TEST_F(DisplayTest, HiddenPagesLoseTheirTabsAndTheIndexCountsTheTabsShown) {
  auto* tabs = find<QTabWidget>("Pages");
  ASSERT_EQ(tabs->count(), 3);
  // With Page1 hidden only "Two" and "Three" show, so index 1 names the second tab shown, Page3,
  // not Page2.
  controls.setVisible(testctl::Page1, false);
  controls.setItemIndex(testctl::Pages, 1);
  test::waitForDisplay(display);
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Two");
  EXPECT_EQ(tabs->currentWidget(), window.widget(testctl::Page3));
  EXPECT_TRUE(logic.events.empty()) << "changes from the store are not operator input";

  // Changing the tab bar's index stands for the operator's pick. Unlike the store writes above, it
  // is written back as index 0 and recorded as a Change.
  tabs->tabBar()->setCurrentIndex(0);  // the operator picks "Two"
  EXPECT_EQ(controls.itemIndex(testctl::Pages), 0);
  EXPECT_EQ(count("Pages", UiEvent::Change), 1u);

  controls.setVisible(testctl::Page1, true);
  controls.setText(testctl::Page3, "Drei");
  test::waitForDisplay(display);
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(2), "Drei");
  // Page1 is back at tab 0, and the store still holds the operator's 0, now counted over three
  // tabs, so "One" is current.
  EXPECT_EQ(tabs->currentIndex(), 0) << "the store's index, counted over the tabs shown";
}

TEST_F(DisplayTest, ColoursFollowTheStoreAndTheParents) {
  auto* inherit = find<QLineEdit>("EditInherit");
  // EditInherit is painted colour::Parent and its group has no colour of its own yet, so the edit
  // takes the form's Background.
  EXPECT_EQ(inherit->palette().color(QPalette::Base), QColor(229, 254, 206)) << "the window's background";
  controls.setColor(testctl::Group, colour::Yellow);
  controls.setColor(testctl::EditA, colour::Red);
  controls.setFontColor(testctl::EditA, colour::White);
  controls.setColor(testctl::LampA, colour::Lime);
  test::waitForDisplay(display);
  EXPECT_EQ(inherit->palette().color(QPalette::Base), QColor(255, 255, 0)) << "now its group's";
  EXPECT_EQ(find<QLineEdit>("EditA")->palette().color(QPalette::Base), QColor(255, 0, 0));
  EXPECT_EQ(find<QLineEdit>("EditA")->palette().color(QPalette::Active, QPalette::Text), QColor(255, 255, 255));
  EXPECT_EQ(find<LampWidget>("LampA")->brush(), QColor(0, 255, 0));
  // Setting the group back to Parent sends both the group and the edit inside it back to the
  // window's background.
  controls.setColor(testctl::Group, colour::Parent);
  test::waitForDisplay(display);
  EXPECT_EQ(inherit->palette().color(QPalette::Base), QColor(229, 254, 206));
}

// A group box draws its frame once per look: what it shows is what the style draws for a plain box with the same
// title, colours and state, after each change of them too.
TEST_F(DisplayTest, AGroupBoxShowsWhatTheStyleDrawsAfterEveryChange) {
  auto* box = find<QGroupBox>("Group");
  ASSERT_NE(dynamic_cast<FrameBox*>(box), nullptr);
  // A plain QGroupBox with the same parent and geometry is the reference, and lower() keeps it
  // beneath the box under test.
  QGroupBox plain(box->parentWidget());
  plain.setGeometry(box->geometry());
  plain.lower();
  // Renders onto a fixed opaque colour with empty render flags, which leave out the parent's
  // background and the children. A box that fills its background and one that does not therefore
  // give different images.
  const auto drawn = [](QWidget* w) {
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 90, 160));
    w->render(&image, QPoint(), QRegion(), {});  // the box alone, without its children
    return image;
  };
  // Copies title, palette, enabled state and fill setting into the reference before every
  // comparison, so the reference follows each change made through the store.
  const auto same = [&] {
    plain.setTitle(box->title());
    plain.setPalette(box->palette());
    plain.setEnabled(box->isEnabled());
    plain.setAutoFillBackground(box->autoFillBackground());
    return test::worstPixelDifference(drawn(box), drawn(&plain));
  };
  window.show();
  test::waitForDisplay(display);
  const QImage first = drawn(box);
  EXPECT_LE(same(), 1);
  const struct {
    const char* step;
    std::function<void()> change;
  } steps[] = {
      {"a new title", [&] { controls.setText(testctl::Group, QStringLiteral(" Another group ")); }},
      {"a colour of its own", [&] { controls.setColor(testctl::Group, colour::Yellow); }},
      {"disabled", [&] { controls.setEnabled(testctl::Group, false); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    step.change();
    test::waitForDisplay(display);
    // Each step must change the box's own picture from the first one; a frame drawn once and never
    // redrawn would fail here.
    EXPECT_NE(drawn(box), first);
    EXPECT_LE(same(), 1);
  }
}

TEST_F(DisplayTest, TheWindowShowsHidesAndClosesThroughTheStore) {
  int closed = 0;
  // closed counts the window's closed signal. Hiding through the store must leave it at 0, while
  // window.close() must raise it to 1.
  QObject::connect(&window, &FormWindow::closed, [&closed] { ++closed; });
  controls.setText(testctl::FormTest, "Renamed");
  controls.setVisible(testctl::FormTest, true);
  test::waitForDisplay(display);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), "Renamed");
  // Each show through the store is recorded as one Show event, so there are two after the second
  // show.
  EXPECT_EQ(count("FormTest", UiEvent::Show), 1u);

  controls.setEnabled(testctl::FormTest, false);
  test::waitForDisplay(display);
  EXPECT_FALSE(window.isEnabled());

  controls.setVisible(testctl::FormTest, false);
  test::waitForDisplay(display);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(closed, 0) << "hidden is not closed";

  controls.setVisible(testctl::FormTest, true);
  test::waitForDisplay(display);
  EXPECT_EQ(count("FormTest", UiEvent::Show), 2u);
  // A close from the window itself is written back: the store's visible becomes false and the
  // logic gets Close.
  window.close();
  EXPECT_FALSE(controls.visible(testctl::FormTest));
  EXPECT_EQ(count("FormTest", UiEvent::Close), 1u);
  EXPECT_EQ(closed, 1);
}

// Runs the event loop until a timer of TimerA's period, started now, has fired `ticks` times: a stretch in which
// TimerA, had it been running, would have fired too, however slowly a loaded machine gets through it.
bool witnessTicks(int ticks) {
  QTimer witness;
  witness.setInterval(5);
  int fired = 0;
  QObject::connect(&witness, &QTimer::timeout, [&fired] { ++fired; });
  witness.start();
  // Returns what waitForProcessingEvents reports, which the callers assert, so a wait that never
  // reaches the count fails the test.
  return test::waitForProcessingEvents([&] { return fired >= ticks; });
}

TEST_F(DisplayTest, ATimerFiresOnlyWhileTheStoreSaysItRuns) {
  auto* timer = window.findChild<QTimer*>("TimerA");
  ASSERT_NE(timer, nullptr);
  ASSERT_EQ(timer->interval(), 5);
  ASSERT_TRUE(witnessTicks(3));
  // Declared with disable(), the timer must not fire during three of its own periods.
  EXPECT_EQ(count("TimerA", UiEvent::Timer), 0u);
  // Enabling in the store reaches the QTimer only through the display; the wait keeps the loop
  // running until a Timer event is logged.
  controls.setEnabled(testctl::TimerA, true);
  EXPECT_TRUE(test::waitForProcessingEvents([&] { return count("TimerA", UiEvent::Timer) > 0; }));
  controls.setEnabled(testctl::TimerA, false);
  // Stopped once the display has shown the change; what fired until then counts.
  EXPECT_TRUE(test::waitForProcessingEvents([&] { return !timer->isActive(); }));
  const size_t fired = count("TimerA", UiEvent::Timer);
  ASSERT_TRUE(witnessTicks(3));
  EXPECT_EQ(count("TimerA", UiEvent::Timer), fired);
}

// The application's exception display: the stop icon, the application's title, the message and OK.
TEST_F(DisplayTest, AnExceptionFromAHandlerIsShownAndTheProgramGoesOn) {
  logic.throwOnClick = true;
  const QString name = QApplication::applicationName();
  // A known application name, restored right after the click, lets the box's caption be checked
  // against it.
  QApplication::setApplicationName(QStringLiteral("Quvexa BMS Monitor"));
  QString shown, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  // A zero-delay timer fires once the event loop turns, which happens inside the message box's own
  // loop. It reads the modal box and accepts it, so the click below returns.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      caption = box->windowTitle();
      icon = box->icon();
      buttons = box->standardButtons();
      box->accept();
    }
  });
  find<QPushButton>("BtnA")->click();
  QApplication::setApplicationName(name);
  EXPECT_EQ(shown, "the handler failed");
  EXPECT_EQ(caption, "Quvexa BMS Monitor");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, QMessageBox::Ok);
  logic.throwOnClick = false;
  // The next click must still reach the logic after the failed one, which makes two recorded
  // clicks.
  find<QPushButton>("BtnA")->click();
  EXPECT_EQ(count("BtnA", UiEvent::Click), 2u);
}

TEST(DisplayBuild, AControlInTwoWindowsIsRefused) {
  Controls controls;
  RecordingLogic first(controls), second(controls);
  Display display(controls);
  display.addWindow(first);
  // Both logics declare the same form over one store, so its controls would belong to two windows,
  // and the second addWindow throws logic_error.
  EXPECT_THROW(display.addWindow(second), std::logic_error);
}

}  // namespace
}  // namespace qv::gui
