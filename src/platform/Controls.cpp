/*
 * Keeps every named control's state (text, colour, range, items and so on) in one map under a
 * recursive store lock, so a text rule or a compound call like selectItem can call back into the
 * store on the same thread. Each setter compares the new value with the stored one and calls touch
 * only on a real change; touch queues the name once and notifies the observer only when the queue
 * goes from empty to one entry, so a batch of changes costs one notice until takeChanged empties
 * the queue. Reading or writing an undeclared name does nothing and records the name once for
 * undeclared(). The parsers at the end read control text as numbers in the C locale, whatever
 * locale the process has.
 */
#include "platform/Controls.h"

#include "platform/Checks.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <utility>

namespace qv {
namespace {

// The store's lock, counted as held for the rules' checks (no GUI request under it, no other lock from a rule).
struct StoreLock {
  explicit StoreLock(std::recursive_mutex& mutex) : guard(mutex) {}
  std::lock_guard<std::recursive_mutex> guard;
  // Members are built in declaration order and destroyed in reverse, so the mutex is taken before
  // this counts it as held and is released only after the count ends.
  platform::checks::Holding held{platform::checks::Lock::Store};
};

}  // namespace

// Runs under the store lock from entry and find, so a name asked for many times is listed only
// once.
void Controls::report(std::string_view key) const {
  if (std::find(undeclared_.begin(), undeclared_.end(), key) == undeclared_.end()) undeclared_.emplace_back(key);
}

Controls::Entry* Controls::entry(Control name) {
  // An empty name is a quiet no-op and is never recorded as undeclared.
  if (name.none()) return nullptr;
  auto it = map_.find(name.key());
  if (it != map_.end()) return &it->second;
  report(name.key());
  return nullptr;
}

const Controls::Entry* Controls::find(Control name) const {
  if (name.none()) return nullptr;
  auto it = map_.find(name.key());
  if (it != map_.end()) return &it->second;
  report(name.key());
  return nullptr;
}

void Controls::touch(std::string_view key, Entry& e) {
  if (e.changed) return;
  e.changed = true;
  changed_.emplace_back(key);
  // Only the first change since the last takeChanged notifies; later changes join the same queue
  // and wait for that call.
  if (changed_.size() == 1 && observer_ != nullptr) observer_->controlsChanged();
}

void Controls::declare(Control name, const ControlState& initial) {
  if (name.none()) return;
  const StoreLock lock(mutex_);
  auto it = map_.find(name.key());
  // A name declared again keeps its text rules and only has its state replaced; either way it
  // counts as changed.
  if (it == map_.end()) it = map_.emplace(std::string(name.key()), Entry{}).first;
  it->second.state = initial;
  touch(name.key(), it->second);
}

bool Controls::declared(Control name) const {
  const StoreLock lock(mutex_);
  // Looks in the map directly rather than through find, so asking whether a name exists never
  // records it as undeclared.
  return map_.find(name.key()) != map_.end();
}

std::vector<std::string> Controls::undeclared() const {
  const StoreLock lock(mutex_);
  std::vector<std::string> names = undeclared_;
  std::sort(names.begin(), names.end());
  return names;
}

ControlState Controls::state(Control name) const {
  const StoreLock lock(mutex_);
  const Entry* e = find(name);
  return e != nullptr ? e->state : ControlState{};
}

template <typename T>
T Controls::get(Control name, T ControlState::*member) const {
  const StoreLock lock(mutex_);
  const Entry* e = find(name);
  return e != nullptr ? e->state.*member : ControlState{}.*member;
}

template <typename T>
void Controls::set(Control name, T ControlState::*member, const T& value) {
  const StoreLock lock(mutex_);
  Entry* e = entry(name);
  // An equal value returns before touch, so setting the same colour again causes no change notice.
  if (e == nullptr || e->state.*member == value) return;
  // The value it replaces is released here, not inside the toolkit's assignment: see setText.
  [[maybe_unused]] const T previous = std::exchange(e->state.*member, value);
  touch(name.key(), *e);
}

QString Controls::text(Control name) const { return get(name, &ControlState::text); }

bool editTakes(const ControlState& edit, const QString& text) {
  // A maxLength of 0 or less means no limit; with maxLength 3, "1234" is refused and the stored
  // text stays as it was.
  if (edit.maxLength > 0 && text.size() > edit.maxLength) return false;
  // Only ASCII digits pass, and an empty text passes too, so a digits-only box can be cleared.
  return !edit.digitsOnly || std::all_of(text.begin(), text.end(),
                                         [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); });
}

void Controls::setText(Control name, const QString& text) {
  const StoreLock lock(mutex_);
  Entry* e = entry(name);
  if (e == nullptr || e->state.text == text || !editTakes(e->state, text)) return;
  // A reader on another thread may still hold the old text; its last release, and so its free, happens here in
  // this file's code rather than inside the toolkit's out-of-line assignment, so that the thread checker sees the
  // reference count's ordering the way the program has it.
  [[maybe_unused]] const QString previous = std::exchange(e->state.text, text);
  touch(name.key(), *e);
  // Iterates over a copy because a rule may call onTextChanged on this same name, which appends to
  // textRules and could invalidate the loop; rules run with the store lock held.
  const auto rules = e->textRules;
  for (const auto& rule : rules) rule(*this, text);
}

Colour Controls::color(Control name) const { return get(name, &ControlState::color); }
void Controls::setColor(Control name, Colour c) { set(name, &ControlState::color, c); }
Colour Controls::fontColor(Control name) const { return get(name, &ControlState::fontColor); }
void Controls::setFontColor(Control name, Colour c) { set(name, &ControlState::fontColor, c); }
bool Controls::checked(Control name) const { return get(name, &ControlState::checked); }
void Controls::setChecked(Control name, bool on) { set(name, &ControlState::checked, on); }
bool Controls::enabled(Control name) const { return get(name, &ControlState::enabled); }
void Controls::setEnabled(Control name, bool on) { set(name, &ControlState::enabled, on); }
bool Controls::visible(Control name) const { return get(name, &ControlState::visible); }
void Controls::setVisible(Control name, bool on) { set(name, &ControlState::visible, on); }
int Controls::fontSize(Control name) const { return get(name, &ControlState::fontSize); }
void Controls::setFontSize(Control name, int pixels) { set(name, &ControlState::fontSize, std::max(pixels, 0)); }

int Controls::itemIndex(Control name) const { return get(name, &ControlState::itemIndex); }
void Controls::setItemIndex(Control name, int index) { set(name, &ControlState::itemIndex, index); }
QStringList Controls::items(Control name) const { return get(name, &ControlState::items); }
void Controls::setItems(Control name, const QStringList& items) { set(name, &ControlState::items, items); }

void Controls::addItem(Control name, const QString& item) {
  const StoreLock lock(mutex_);
  Entry* e = entry(name);
  if (e == nullptr) return;
  e->state.items.append(item);
  touch(name.key(), *e);
}

QString Controls::selectedItemText(Control name) const {
  const StoreLock lock(mutex_);
  const Entry* e = find(name);
  if (e == nullptr) return {};
  const int i = e->state.itemIndex;
  return i >= 0 && i < e->state.items.size() ? e->state.items.at(i) : QString();
}

void Controls::selectItem(Control name, int index) {
  // Holding the recursive lock across both calls means no other thread sees the new index with the
  // old text; an index outside the items gives empty text, which setText may still refuse.
  const StoreLock lock(mutex_);
  setItemIndex(name, index);
  setText(name, selectedItemText(name));
}

int Controls::position(Control name) const { return get(name, &ControlState::position); }

void Controls::setPosition(Control name, int position) {
  const StoreLock lock(mutex_);
  Entry* e = entry(name);
  if (e == nullptr) return;
  // std::clamp needs its low bound no higher than its high bound; with minimum 10 and maximum 5, a
  // position of 20 becomes 10.
  const int p = std::clamp(position, e->state.minimum, std::max(e->state.minimum, e->state.maximum));
  if (e->state.position == p) return;
  e->state.position = p;
  touch(name.key(), *e);
}

int Controls::maximum(Control name) const { return get(name, &ControlState::maximum); }
int Controls::minimum(Control name) const { return get(name, &ControlState::minimum); }

void Controls::setMaximum(Control name, int maximum) {
  const StoreLock lock(mutex_);
  const Entry* e = entry(name);
  if (e == nullptr) return;
  // setRange takes the same recursive lock again on this thread and keeps the current minimum.
  setRange(name, e->state.minimum, maximum);
}

void Controls::setRange(Control name, int minimum, int maximum) {
  const StoreLock lock(mutex_);
  Entry* e = entry(name);
  if (e == nullptr) return;
  const int top = std::max(minimum, maximum);
  const int p = std::clamp(e->state.position, minimum, top);
  // Nothing is touched when the range and the clamped position are all unchanged.
  if (e->state.minimum == minimum && e->state.maximum == maximum && e->state.position == p) return;
  e->state.minimum = minimum;
  e->state.maximum = maximum;
  e->state.position = p;
  touch(name.key(), *e);
}

QString Controls::panel(Control name, int index) const {
  const StoreLock lock(mutex_);
  const Entry* e = find(name);
  // Panels share the items list, so a combo box's items and a status bar's panels use the same
  // storage.
  if (e == nullptr || index < 0 || index >= e->state.items.size()) return {};
  return e->state.items.at(index);
}

void Controls::setPanel(Control name, int index, const QString& text) {
  const StoreLock lock(mutex_);
  Entry* e = entry(name);
  if (e == nullptr || index < 0) return;
  QStringList& panels = e->state.items;
  while (panels.size() <= index) panels.append(QString());
  if (panels[index] == text) return;
  panels[index] = text;
  touch(name.key(), *e);
}

void Controls::toggleLamp(Control name, Colour lit) {
  const StoreLock lock(mutex_);
  Entry* e = entry(name);
  if (e == nullptr) return;
  // Any colour other than white becomes white, so the lamp flashes between white and the lit
  // colour; every call counts as a change.
  e->state.color = e->state.color == colour::White ? lit : colour::White;
  touch(name.key(), *e);
}

void Controls::onTextChanged(Control name, TextRule rule) {
  const StoreLock lock(mutex_);
  Entry* e = entry(name);
  if (e != nullptr) e->textRules.push_back(std::move(rule));
}

void Controls::setObserver(Observer* observer) {
  const StoreLock lock(mutex_);
  observer_ = observer;
  // A new observer hears at once about changes queued before it was set, because touch will not
  // notify again until the queue is emptied.
  if (observer_ != nullptr && !changed_.empty()) observer_->controlsChanged();
}

std::vector<std::string> Controls::takeChanged() {
  const StoreLock lock(mutex_);
  std::vector<std::string> names;
  names.swap(changed_);
  for (const auto& name : names) {
    auto it = map_.find(name);
    // Clears each flag so that the next change to that name is queued again.
    if (it != map_.end()) it->second.changed = false;
  }
  return names;
}

namespace {

locale_t cLocale() {
  // Built once and shared; numbers always read with '.' as the decimal point, whatever the process
  // locale is.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// The text between blanks, as Latin-1 bytes; empty when there is nothing but blanks.
QByteArray trimmedBytes(const QString& text) { return text.trimmed().toLatin1(); }

}  // namespace

bool parseInt(const QString& text, long long* out) {
  const QByteArray bytes = trimmedBytes(text);
  if (bytes.isEmpty()) return false;
  const char* begin = bytes.constData();
  // The text must begin with the number itself; "42" and "-7" pass, and "0x10" fails later because
  // the reader stops at 'x'.
  if (!(begin[0] == '-' || begin[0] == '+' || (begin[0] >= '0' && begin[0] <= '9'))) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = strtoll_l(begin, &end, 10, cLocale());
  // The whole text: a NUL inside it ends the C reader early, not the number.
  if (errno != 0 || end == begin || end != begin + bytes.size()) return false;
  *out = v;
  return true;
}

bool parseDouble(const QString& text, long double* out) {
  const QByteArray bytes = trimmedBytes(text);
  if (bytes.isEmpty()) return false;
  const char* begin = bytes.constData();
  // Decimal numbers only: no hexadecimal, infinity or NaN spellings.
  for (const char c : bytes) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  char* end = nullptr;
  errno = 0;
  const long double v = strtold_l(begin, &end, cLocale());
  // Like parseInt, trailing text fails: "1e5" gives 100000, but "1e5e" stops at the second 'e' and
  // is refused.
  if (errno != 0 || end == begin || end != begin + bytes.size()) return false;
  *out = v;
  return true;
}

// An undeclared box reads as empty text, so this returns false and leaves *out as it was.
bool boxInt(const Controls& controls, Control box, long long* out) { return parseInt(controls.text(box), out); }

bool boxNumber(const Controls& controls, Control box, long double* out) { return parseDouble(controls.text(box), out); }

}  // namespace qv
