// The desktop entry starts the profiles by name: its own command and one action per profile, each started as
// the program the menu runs shows that profile's caption and pages, never the unknown name's.

#include "app/ServiceTool.h"
#include "link/Profiles.h"
#include "mainwindow/MainFormControls.h"
#include "platform/ExeInfo.h"
#include "sim/SimSetups.h"
#include "support/ExeInfoScope.h"

#include <QFile>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace qv {
namespace {

using Groups = QMap<QString, QMap<QString, QString>>;

// The entry's groups and their keys, as a desktop reads them (comments and blank lines skipped).
Groups readEntry(const QString& path) {
  QFile file(path);
  Groups groups;
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
  QString group;
  for (const QString& raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      group = line.mid(1, line.size() - 2);
      groups[group];
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq > 0) groups[group][line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
  }
  return groups;
}

// The caption and whether the CAN service page shows, once the main window of a program of that name is shown.
struct Shown {
  QString caption;
  bool canServicePage;
};

Shown startAs(const QString& program) {
  const test::ScopedExeInfo exe(platform::ExeInfo{QStringLiteral("/usr/bin/"), program});
  app::ServiceTool tool(sim::makeSimDriver(""));
  tool.FormMain.onEvent(mainwindow::ctl::FormMain, UiEvent::Show);
  return {tool.services.controls.text(mainwindow::ctl::FormMain),
          tool.services.controls.visible(mainwindow::ctl::TabSheet_CAN_ENG)};
}

TEST(DesktopEntry, ItsCommandAndOneActionPerProfileStartThatProfile) {
  const Groups entry = readEntry(QStringLiteral(QV_DESKTOP_ENTRY));
  ASSERT_TRUE(entry.contains(QStringLiteral("Desktop Entry"))) << QV_DESKTOP_ENTRY;
  const auto& main = entry[QStringLiteral("Desktop Entry")];
  const QString design = QStringLiteral("Quvexa BMS Monitor  ( UR96 ) ");

  // The entry's own command is a profile: the engineering one, as ./dev run starts it.
  EXPECT_EQ(main.value(QStringLiteral("Exec")), QStringLiteral("VELMO_ENG"));
  const Shown own = startAs(main.value(QStringLiteral("Exec")));
  EXPECT_EQ(own.caption, design);
  EXPECT_TRUE(own.canServicePage);

  // Each profile once, in the table's order, by the action the entry lists.
  const QStringList actions = main.value(QStringLiteral("Actions")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(link::ProfilePrefixTable.size()));
  for (size_t i = 0; i < link::ProfilePrefixTable.size(); ++i) {
    const QString profile = QString::fromLatin1(link::ProfilePrefixTable[i].prefix);
    SCOPED_TRACE(profile.toStdString());
    const QString group = QStringLiteral("Desktop Action ") + actions[static_cast<qsizetype>(i)];
    ASSERT_TRUE(entry.contains(group)) << group.toStdString();
    EXPECT_EQ(entry[group].value(QStringLiteral("Name")), profile);
    const QString exec = entry[group].value(QStringLiteral("Exec"));
    EXPECT_EQ(exec, profile) << "the profile link the package installs";
    {
      const test::ScopedExeInfo exe(platform::ExeInfo{QStringLiteral("/usr/bin/"), exec});
      EXPECT_EQ(link::CurrentProfile(), link::ProfilePrefixTable[i].profile);
    }
    const Shown shown = startAs(exec);
    const link::Profile p = link::ProfilePrefixTable[i].profile;
    EXPECT_EQ(shown.caption,
              p == link::Profile::Lite ? QStringLiteral("VELMO_LIT_") + platform::versionBlockText() : design);
    EXPECT_FALSE(shown.caption.startsWith(QStringLiteral("VELMO_XXX_")));
    EXPECT_EQ(shown.canServicePage, p == link::Profile::Eng || p == link::Profile::Evt);
  }
}

}  // namespace
}  // namespace qv
