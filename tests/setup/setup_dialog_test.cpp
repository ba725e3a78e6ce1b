// The setup dialog and the help window as the user meets them: real widgets on the offscreen
// platform, clicks and keys through Qt Test, the platform fake for dialogs,
// messages and the program's end.
#include "setup/setup_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/texts.h"
#include "panel/keys.h"
#include "files/paths.h"
#include "setup/help_window.h"
#include "setup/setup_layout.h"
#include "tests/support/fake_platform.h"

using namespace orvane;

namespace {

// A string_view need not end in a null byte, so the length goes along with the pointer; the bytes
// are decoded as UTF-8.
QString Str(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Opens without the Text flag, so CR LF pairs reach the comparisons as they stand on disk. A file
// that can't be opened gives an empty array, the same result as an empty file; tests that care
// about the difference ask QFile::exists.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Returns void because QVERIFY leaves the function with a bare return when it fails. The file is
// closed as f goes out of scope, so the bytes are on disk before the caller opens the dialog on
// them.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// One start of the dialog: a current directory, the program's folder, the fake platform and a
// stand-in for the panel that OK shows.
struct Rig {
  // Both folders are fresh for each Rig and are deleted with it, so a configuration file or engine
  // from one test can't show up in another.
  QTemporaryDir cwd;
  QTemporaryDir programDir;
  FakePlatform platform;
  SetupState setup;
  QWidget panel;
  int panelShown = 0;
  // Starts as true so that a later check for false proves two things: the callback did run, and it
  // found the dialog already hidden.
  bool dialogVisibleWhenPanelShown = true;
  // Declared last so that it is destroyed first: the dialog was handed setup and platform, and its
  // callback uses panel, so these have to outlive it.
  std::unique_ptr<SetupDialog> form;

  QString cfgPath() const { return cwd.filePath("orvane.cfg"); }

  // Creates the dialog, optionally with a configuration file, and opens it.
  void Open(const QByteArray* cfg = nullptr) {
    // Null means no file at all, while a pointer to an empty array writes an empty one;
    // loadShowsVoc tests both. The file has to exist before form->Open, which is where it is
    // loaded.
    if (cfg) WriteBytes(cfgPath(), *cfg);
    platform.currentDirectory = cwd.path().toStdString();
    // The callback stands in for opening the panel. It captures this and looks at form only when
    // OK fires, by which time make_unique has returned and form is set.
    form = std::make_unique<SetupDialog>(setup, platform, [this] {
      ++panelShown;
      dialogVisibleWhenPanelShown = form->isVisible();
      panel.show();
    });
    form->Open(platform.currentDirectory, programDir.path().toStdString());
  }
};

}  // namespace

// Qt Test runs the private slots in the order declared here and calls loadShowsVoc once for each
// row that loadShowsVoc_data adds. Tests that need the dialog build their own Rig, so they share
// no state and can be reordered or run singly. A failed check macro returns from the slot, which
// destroys the Rig on the way out.
class SetupDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogMatchesItsLayoutTable();
  void focusStartsOnOkAndFollowsTheTable();
  void loadShowsVoc_data();
  void loadShowsVoc();
  void okRefusedWhileNothingIsLocated();
  void browseCancelledKeepsTheTextAndSetsVoc();
  void anEnginePathThatIsNotUtf8KeepsItsBytes();
  void okHidesTheDialogShowsThePanelAndWritesTheFile();
  void okWithAnUnwritableFileStillOpensThePanel();
  void exitEndsTheProgram();
  void closingOrEscapeEndsTheProgram();
  void helpWindowHidesOnReturnAndEscape();
  void helpShowsTheHelpWindowAndBothStayUsable();
  void helpWindowMatchesItsLayoutTable();
  void helpWindowUnloadsWhenClosedAndLoadsAgain();
  void readmeHasCrLfLinesAndTheProgramsTerms();
};

// Walks the layout table and compares each entry with the live widget of the same object name, so
// a control that is moved, renamed or given a new parent in just one of the two places fails here.
void SetupDialogTest::dialogMatchesItsLayoutTable() {
  Rig rig;
  rig.Open();
  SetupDialog& form = *rig.form;
  QCOMPARE(form.windowTitle(), QString("Orvane v1.1"));
  QCOMPARE(form.size(), QSize(191, 194));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  QCOMPARE(form.minimumSize(), form.maximumSize());
  QCOMPARE(form.pos(), QPoint(90, 113));
  const Qt::WindowFlags flags = form.windowFlags();
  QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QVERIFY(flags & Qt::WindowTitleHint);

  for (const setup_layout::Control& c : setup_layout::kSetupDialogControls) {
    const QString name = Str(c.name);
    QWidget* w = form.findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->geometry(), QRect(c.rect.x, c.rect.y, c.rect.w, c.rect.h));
    // An empty container name means the control sits directly on the dialog. This matters for the
    // rectangle too, since geometry() is relative to the parent: the same numbers under another
    // parent would be another place on screen.
    QWidget* container = c.container.empty() ? &form : form.findChild<QWidget*>(Str(c.container));
    QCOMPARE(w->parentWidget(), container);
    QCOMPARE(w->font().bold(), c.bold);
    // The shipped font is the one in use, at 8.25 point of a 96-dpi screen.
    QCOMPARE(QFontInfo(w->font()).family(), QString("Liberation Sans"));
    // A point is 1/72 inch, so 8.25 point at 96 dpi is 8.25 * 96 / 72 = 11 pixels.
    QCOMPARE(w->font().pixelSize(), 11);
    QVERIFY2(w->isVisible(), qPrintable(name));
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      QCOMPARE(b->text(), Str(c.text));
      QVERIFY(!b->isDefault());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      QCOMPARE(l->text(), Str(c.text));
      QVERIFY(l->alignment() & Qt::AlignHCenter);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      QCOMPARE(g->title(), Str(c.text));
    } else {
      // Whatever is no button, label or group box has to be the path box. Its text isn't compared
      // with the table, because it depends on the configuration that was loaded.
      QVERIFY(qobject_cast<QLineEdit*>(w));
    }
  }
  QCOMPARE(form.findChild<QLabel*>("creditsName")->text(), QString("The Orvane developers"));
  QCOMPARE(form.findChild<QGroupBox*>("engineFrame")->title(),
           QString("\"%1\" location :").arg(texts::kEngineFileName));
  QVERIFY(form.enginePathBox()->isReadOnly());

  // "..." lies over the engine frame, level with the path box's top and right of it.
  const QRect browse = form.browseButton()->geometry();
  // The path box may sit inside a frame, where its own geometry() would count from the frame's
  // corner. mapTo brings it into the dialog's coordinates, so it can be compared with the "..."
  // button.
  const QRect box(form.enginePathBox()->mapTo(&form, QPoint(0, 0)), form.enginePathBox()->size());
  QCOMPARE(browse.top(), box.top());
  // QRect::right() is left + width - 1, the last column inside the box, so a greater left edge
  // means the two don't overlap.
  QVERIFY(browse.left() > box.right());
  // childAt gives the topmost child at a point. If the frame were stacked above the button, it
  // would be returned here and would take the clicks.
  QCOMPARE(form.childAt(browse.center()), form.browseButton());
}

void SetupDialogTest::focusStartsOnOkAndFollowsTheTable() {
  Rig rig;
  rig.Open();
  // QApplication::focusWidget() is null until one of the program's windows is active, so the focus
  // can't be read before this wait.
  QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
  QCOMPARE(QApplication::focusWidget(), rig.form->okButton());
  QStringList order;
  // One step more than there are controls, to see the focus wrap round. With five controls the
  // loop notes six names, the last being okButton again, and the Tab after that sixth note moves
  // on to exitButton, where the next check expects it.
  for (size_t i = 0; i < setup_layout::kSetupDialogFocusOrder.size() + 1; ++i) {
    order << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QCOMPARE(order, QStringList({"okButton", "exitButton", "helpButton", "enginePathBox",
                               "browseButton", "okButton"}));
  // Enter presses the button that has the focus, and only that one (no default button).
  QCOMPARE(QApplication::focusWidget(), rig.form->exitButton());
  QTest::keyClick(rig.form->exitButton(), Qt::Key_Return);
  QCOMPARE(rig.platform.endCalls, 1);
  // No engine is located in this Rig, so a press that also reached OK would have left the "You
  // must locate" message. An empty list shows that Return went to Exit alone.
  QCOMPARE(rig.platform.messages.size(), size_t(0));
}

// The rows fix which source wins. With no file or an empty one, the engine beside the program is
// taken if there is one, else "none entered". A file with a first line wins even when that line is
// "none entered" and an engine lies beside the program. Of several lines just the first counts,
// without its CR LF but with its blanks and commas.
void SetupDialogTest::loadShowsVoc_data() {
  QTest::addColumn<QByteArray>("file");  // "<none>": no file
  QTest::addColumn<bool>("bundledEngine");
  QTest::addColumn<QString>("expected");  // "<bundled>": the engine beside the program
  QTest::newRow("missing, nothing beside") << QByteArray("<none>") << false << "none entered";
  QTest::newRow("missing, engine beside") << QByteArray("<none>") << true << "<bundled>";
  QTest::newRow("empty, engine beside") << QByteArray("") << true << "<bundled>";
  QTest::newRow("none entered") << QByteArray("none entered\r\n") << true << "none entered";
  QTest::newRow("blanks and commas")
      << QByteArray("/home/a b/x, y/vocoder\r\nmore\r\n") << true << "/home/a b/x, y/vocoder";
}

void SetupDialogTest::loadShowsVoc() {
  QFETCH(QByteArray, file);
  QFETCH(bool, bundledEngine);
  QFETCH(QString, expected);
  Rig rig;
  QString bundled;
  if (bundledEngine) {
    bundled = QDir(rig.programDir.path()).filePath(texts::kEngineFileName);
    WriteBytes(bundled, "#!/bin/sh\n");
    QFile::setPermissions(bundled, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  if (file == "<none>")
    rig.Open();
  else
    rig.Open(&file);
  // The program's folder is a temporary one whose path is known only at run time, so the row holds
  // a marker that is exchanged for the real path here.
  if (expected == "<bundled>") expected = bundled;
  // The state and the box are checked separately: the state is what OK saves, the box is what the
  // user sees, and the two must agree after loading.
  QCOMPARE(QString::fromStdString(rig.setup.enginePath), expected);
  QCOMPARE(rig.form->enginePathBox()->text(), expected);
  QCOMPARE(QString::fromStdString(rig.setup.configPath), rig.cfgPath());
  QVERIFY(rig.form->isVisible());
  QVERIFY(!rig.panel.isVisible());
}

void SetupDialogTest::okRefusedWhileNothingIsLocated() {
  const QByteArray file("none entered\r\n");
  Rig rig;
  rig.Open(&file);
  QTest::mouseClick(rig.form->okButton(), Qt::LeftButton);
  // Comparing the whole list also proves that the refusal gave exactly one message.
  QCOMPARE(rig.platform.messages,
           std::vector<std::string>{"You must locate the file '" +
                                    std::string(texts::kEngineFileName) + "'"});
  QVERIFY(rig.form->isVisible());
  QVERIFY(!rig.panel.isVisible());
  QCOMPARE(rig.panelShown, 0);
  // A refused OK must leave the file on disk byte for byte as it was.
  QCOMPARE(ReadBytes(rig.cfgPath()), file);

  // Once "..." has located an engine, OK goes through.
  rig.platform.dialogAnswers = {"/opt/vocoder"};
  QTest::mouseClick(rig.form->browseButton(), Qt::LeftButton);
  QTest::mouseClick(rig.form->okButton(), Qt::LeftButton);
  // Still the one message from the refused OK, so neither "..." nor the second OK added another.
  QCOMPARE(rig.platform.messages.size(), size_t(1));
  QCOMPARE(rig.panelShown, 1);
  QCOMPARE(ReadBytes(rig.cfgPath()), QByteArray("/opt/vocoder\r\n"));
}

void SetupDialogTest::browseCancelledKeepsTheTextAndSetsVoc() {
  const QByteArray file("/srv/engines/vocoder\r\n");
  Rig rig;
  rig.Open(&file);
  // One answer for each click on "..." below, used in this order; an empty string stands for a
  // cancelled dialog.
  rig.platform.dialogAnswers = {"", "/opt/my engines/vocoder", ""};

  QTest::mouseClick(rig.form->browseButton(), Qt::LeftButton);  // cancelled
  QCOMPARE(rig.form->enginePathBox()->text(), QString("/srv/engines/vocoder"));
  QCOMPARE(rig.setup.enginePath, std::string("/srv/engines/vocoder"));

  QTest::mouseClick(rig.form->browseButton(), Qt::LeftButton);  // chosen
  QCOMPARE(rig.form->enginePathBox()->text(), QString("/opt/my engines/vocoder"));
  QCOMPARE(rig.setup.enginePath, std::string("/opt/my engines/vocoder"));
  QCOMPARE(rig.form->enginePathBox()->cursorPosition(), 0);  // a long path shows from its start
  // Without the focus a path too long for the box shows its start and its file name, elided in
  // the middle; the whole path is its tooltip.
  const QString longPath = QStringLiteral("/opt/a very long folder name/of engines/that/goes/on/"
                                          "and on/vocoder");
  rig.form->enginePathBox()->ShowPath(longPath);
  // ShownText() is the shortened form the box displays, while text() goes on returning the whole
  // path, as checked below. Code that needs the path must therefore use text().
  const QString shown = rig.form->enginePathBox()->ShownText();
  // U+2026 is the single ellipsis character. Finding it between the right start and the right end
  // shows that the cut was made in the middle.
  QVERIFY2(shown.startsWith(QStringLiteral("/opt/")) && shown.endsWith(QStringLiteral("vocoder")) &&
               shown.contains(QChar(0x2026)),
           qPrintable(shown));
  QVERIFY(rig.form->enginePathBox()->fontMetrics().horizontalAdvance(shown) <=
          rig.form->enginePathBox()->width());
  QCOMPARE(rig.form->enginePathBox()->text(), longPath);
  // The tooltip is compared in its HTML-escaped form, so characters such as & and < in a path have
  // to be escaped there.
  QVERIFY(rig.form->enginePathBox()->toolTip().contains(longPath.toHtmlEscaped()));
  // Puts the chosen path back into the box, so that the cancelled dialog below starts with the box
  // and the state in agreement.
  rig.form->enginePathBox()->ShowPath(QStringLiteral("/opt/my engines/vocoder"));

  QTest::mouseClick(rig.form->browseButton(), Qt::LeftButton);  // cancelled again
  QCOMPARE(rig.form->enginePathBox()->text(), QString("/opt/my engines/vocoder"));
  QCOMPARE(rig.setup.enginePath, std::string("/opt/my engines/vocoder"));

  // Cancelled or not, each of the three clicks opened a dialog, and the first is checked to be one
  // for opening a file, not for saving.
  QCOMPARE(rig.platform.dialogs.size(), size_t(3));
  QCOMPARE(rig.platform.dialogs[0].filter, std::string(texts::kEngineFilter));
  QVERIFY(!rig.platform.dialogs[0].save);
  QVERIFY(rig.form->isVisible());

  QTest::mouseClick(rig.form->okButton(), Qt::LeftButton);
  QCOMPARE(ReadBytes(rig.cfgPath()), QByteArray("/opt/my engines/vocoder\r\n"));
}

// An engine path whose bytes are not UTF-8 stays as it is through a cancelled "..." and OK.
void SetupDialogTest::anEnginePathThatIsNotUtf8KeepsItsBytes() {
  // The byte E9 opens a three-byte sequence in UTF-8, but a slash follows, so this is not valid
  // UTF-8. Converting it to a QString and back would put a replacement character in its place and
  // change the path. The state must therefore keep the raw bytes and never be refilled from the
  // box's text.
  const QByteArray file("/srv/caf\xe9/vocoder\r\n");
  Rig rig;
  rig.Open(&file);
  QCOMPARE(rig.setup.enginePath, std::string("/srv/caf\xe9/vocoder"));
  rig.platform.dialogAnswers = {""};
  QTest::mouseClick(rig.form->browseButton(), Qt::LeftButton);  // cancelled
  QCOMPARE(rig.setup.enginePath, std::string("/srv/caf\xe9/vocoder"));
  QTest::mouseClick(rig.form->okButton(), Qt::LeftButton);
  QCOMPARE(ReadBytes(rig.cfgPath()), file);
}

void SetupDialogTest::okHidesTheDialogShowsThePanelAndWritesTheFile() {
  // The first line has a blank and a comma that must survive. The second must be gone after OK,
  // since the file is written anew with the path alone and isn't patched.
  const QByteArray file("/usr/lib/orvane/vocoder, old build\r\nleft over\r\n");
  Rig rig;
  rig.Open(&file);
  QTest::mouseClick(rig.form->okButton(), Qt::LeftButton);
  QCOMPARE(rig.panelShown, 1);
  // Recorded inside the callback, so this checks the order: the dialog hides first and the panel
  // shows after it. The checks below see just the end state.
  QVERIFY(!rig.dialogVisibleWhenPanelShown);
  QVERIFY(!rig.form->isVisible());
  QVERIFY(rig.panel.isVisible());
  QCOMPARE(ReadBytes(rig.cfgPath()), QByteArray("/usr/lib/orvane/vocoder, old build\r\n"));
  QVERIFY(rig.platform.messages.empty());
  QCOMPARE(rig.platform.endCalls, 0);
}

void SetupDialogTest::okWithAnUnwritableFileStillOpensThePanel() {
  Rig rig;
  // A folder where the file should be: unreadable at Load, unwritable at OK.
  QVERIFY(QDir(rig.cwd.path()).mkdir("orvane.cfg"));
  rig.Open();
  QCOMPARE(rig.form->enginePathBox()->text(), QString("none entered"));
  rig.platform.dialogAnswers = {"/opt/vocoder"};
  QTest::mouseClick(rig.form->browseButton(), Qt::LeftButton);
  QTest::mouseClick(rig.form->okButton(), Qt::LeftButton);
  QVERIFY(rig.panel.isVisible());
  QVERIFY(!rig.form->isVisible());
  // The list holds the failed write and nothing else, so the failed read at loading passed without
  // a message. The text is the fixed wording, the path as files::ShownPath gives it, and the
  // system's reason. The failure is reported but doesn't stop the panel from opening.
  QCOMPARE(rig.platform.messages,
           std::vector<std::string>{std::string(texts::kConfigNotWritten) +
                                    files::ShownPath(rig.cfgPath().toStdString()) + ": Is a directory"});
  QCOMPARE(rig.platform.endCalls, 0);
}

void SetupDialogTest::exitEndsTheProgram() {
  Rig rig;
  rig.Open();
  QTest::mouseClick(rig.form->exitButton(), Qt::LeftButton);
  QCOMPARE(rig.platform.endCalls, 1);
  QCOMPARE(rig.panelShown, 0);
  // Exit saves nothing: with no configuration file at the start, there is still none afterwards.
  QVERIFY(!QFile::exists(rig.cfgPath()));
}

void SetupDialogTest::closingOrEscapeEndsTheProgram() {
  // Each round has its own Rig, so the count of end calls starts at zero for closing and for
  // Escape alike.
  for (bool escape : {false, true}) {
    Rig rig;
    rig.Open();
    // Needed for the Escape round, which sends its key to the focus widget; before the window is
    // active there is none.
    QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
    QCOMPARE(rig.platform.endCalls, 0);
    if (escape)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
      rig.form->close();
    // Exactly one call: Escape and closing must not each end the program when one leads to the
    // other.
    QCOMPARE(rig.platform.endCalls, 1);
  }
  for (bool escape : {false, true}) {
    // After OK the dialog is put away for good; closing it no longer ends anything.
    const QByteArray file("/opt/vocoder\r\n");
    Rig rig;
    rig.Open(&file);
    // OK has hidden the dialog by the time the key or the close arrives, so the Escape below is
    // sent to the dialog itself and not to a focus widget.
    QTest::mouseClick(rig.form->okButton(), Qt::LeftButton);
    if (escape)
      QTest::keyClick(rig.form.get(), Qt::Key_Escape);
    else
      rig.form->close();
    QCOMPARE(rig.platform.endCalls, 0);
  }
}

// Return and Escape do what OK does: the help window hides, whether the text or OK has the
// focus, and the next Help shows it again.
void SetupDialogTest::helpWindowHidesOnReturnAndEscape() {
  Rig rig;
  rig.Open();
  // Three keys, each with the focus on the text and on OK, make six rounds on one Rig. Key_Enter
  // is the one on the number pad and has to be handled beside Key_Return. Each round opens the
  // window again through Help, so it also proves that the round before left it usable.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
    for (bool onOk : {false, true}) {
      QTest::mouseClick(rig.form->helpButton(), Qt::LeftButton);
      HelpWindow* help = rig.form->helpWindow();
      QVERIFY(help && help->isVisible());
      QVERIFY(QTest::qWaitForWindowActive(help));
      // The button and the text box are pointers of different types, so one is cast to QWidget* to
      // give the conditional expression a common type.
      QWidget* focused = onOk ? static_cast<QWidget*>(help->okButton()) : help->readmeBox();
      focused->setFocus();
      QTest::keyClick(focused, key);
      QVERIFY2(!help->isVisible(), qPrintable(QStringLiteral("key %1").arg(int(key))));
      // The same pointer as before the key: the window was hidden, not deleted. Closing it is
      // different, as helpWindowUnloadsWhenClosedAndLoadsAgain shows.
      QCOMPARE(rig.form->helpWindow(), help);
    }
  QVERIFY(rig.form->isVisible());
  QCOMPARE(rig.platform.endCalls, 0);
}

void SetupDialogTest::helpShowsTheHelpWindowAndBothStayUsable() {
  const QByteArray file("/opt/vocoder\r\n");
  Rig rig;
  rig.Open(&file);
  // The window doesn't exist until the first click on Help, so callers of helpWindow() have to
  // expect null.
  QVERIFY(!rig.form->helpWindow());
  QTest::mouseClick(rig.form->helpButton(), Qt::LeftButton);
  HelpWindow* help = rig.form->helpWindow();
  QVERIFY(help);
  QVERIFY(help->isVisible());
  QVERIFY(rig.form->isVisible());
  QVERIFY(!help->isModal());
  QVERIFY(!rig.form->isModal());

  // The dialog still answers while the help window is up...
  rig.platform.dialogAnswers = {"/opt/other/vocoder"};
  QTest::mouseClick(rig.form->browseButton(), Qt::LeftButton);
  QCOMPARE(rig.form->enginePathBox()->text(), QString("/opt/other/vocoder"));
  // ...and so does the help window.
  help->readmeBox()->verticalScrollBar()->setValue(
      help->readmeBox()->verticalScrollBar()->maximum());
  // Above zero only if the text is longer than the box and the scroll bar really moved.
  QVERIFY(help->readmeBox()->verticalScrollBar()->value() > 0);

  // OK hides the help window; the next Help shows the same one again.
  QTest::mouseClick(help->okButton(), Qt::LeftButton);
  QVERIFY(!help->isVisible());
  QVERIFY(rig.form->isVisible());
  QTest::mouseClick(rig.form->helpButton(), Qt::LeftButton);
  QCOMPARE(rig.form->helpWindow(), help);
  QVERIFY(help->isVisible());

  // The help window outlives the dialog's OK.
  QTest::mouseClick(rig.form->okButton(), Qt::LeftButton);
  QVERIFY(!rig.form->isVisible());
  QVERIFY(rig.panel.isVisible());
  QVERIFY(help->isVisible());
  QCOMPARE(rig.platform.endCalls, 0);
}

void SetupDialogTest::helpWindowMatchesItsLayoutTable() {
  // Built by itself, with neither dialog nor Rig: the help window needs nothing from them to show
  // its text and layout.
  HelpWindow help;
  help.show();
  QCOMPARE(help.windowTitle(), QString("Orvane: Readme.txt"));
  QCOMPARE(help.size(), QSize(446, 253));
  QCOMPARE(help.minimumSize(), help.maximumSize());
  QCOMPARE(help.pos(), QPoint(82, 112));
  QVERIFY(!(help.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  for (const setup_layout::Control& c : setup_layout::kHelpWindowControls) {
    QWidget* w = help.findChild<QWidget*>(Str(c.name));
    QVERIFY(w);
    QCOMPARE(w->geometry(), QRect(c.rect.x, c.rect.y, c.rect.w, c.rect.h));
    QCOMPARE(w->font().bold(), c.bold);
    QCOMPARE(QFontInfo(w->font()).family(), QString("Liberation Sans"));
  }
  QCOMPARE(help.okButton()->text(), QString("OK"));
  QVERIFY(!help.okButton()->isDefault());
  QPlainTextEdit* text = help.readmeBox();
  QVERIFY(text->isReadOnly());
  QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QVERIFY(text->verticalScrollBar()->isVisible());
  QVERIFY(text->verticalScrollBar()->maximum() > 0);  // the read-me is longer than the box
  // QPlainTextEdit returns its lines divided by a bare \n, so the CR LF pairs of the read-me are
  // converted before comparing.
  QCOMPARE(text->toPlainText(), QString(ReadmeText()).replace("\r\n", "\n"));

  // The text box comes first in the focus order, then OK, then round again.
  QVERIFY(QTest::qWaitForWindowActive(&help));
  QCOMPARE(QApplication::focusWidget(), text);
  QTest::keyClick(text, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), help.okButton());
  QTest::keyClick(help.okButton(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), text);
  // A Tab pressed in the text has to move the focus and must not end up in the text as a
  // character.
  QVERIFY(text->toPlainText().indexOf('\t') < 0);
}

void SetupDialogTest::helpWindowUnloadsWhenClosedAndLoadsAgain() {
  Rig rig;
  rig.Open();
  QTest::mouseClick(rig.form->helpButton(), Qt::LeftButton);
  // A QPointer turns null when its object is destroyed, so the deletion can be checked without
  // touching a dead pointer.
  QPointer<HelpWindow> first = rig.form->helpWindow();
  QVERIFY(first);
  // Moved away from the top so that the zero at the end tells a newly built window from the old
  // one shown again.
  first->readmeBox()->verticalScrollBar()->setValue(40);
  first->close();
  // Closing the window deletes it later, through a posted event. No event loop is running here to
  // deliver that, so the test sends the deferred deletions itself; without this line the window
  // would still exist at the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!first);
  QVERIFY(!rig.form->helpWindow());
  QVERIFY(rig.form->isVisible());
  QCOMPARE(rig.platform.endCalls, 0);

  QTest::mouseClick(rig.form->helpButton(), Qt::LeftButton);
  HelpWindow* second = rig.form->helpWindow();
  QVERIFY(second);
  QVERIFY(second->isVisible());
  QCOMPARE(second->readmeBox()->verticalScrollBar()->value(), 0);  // loaded afresh
}

void SetupDialogTest::readmeHasCrLfLinesAndTheProgramsTerms() {
  const QString readme = ReadmeText();
  QVERIFY(readme.size() > 1000);
  QVERIFY(readme.endsWith("\r\n"));
  // With the next line this rules out stray line ends: if the counts of \n, of \r and of the pair
  // \r\n are all equal, each of these characters is part of a pair.
  QCOMPARE(readme.count("\n"), readme.count("\r\n"));
  QCOMPARE(readme.count("\r"), readme.count("\r\n"));
  QVERIFY(readme.startsWith("Orvane v1.1\r\nGraphical Frontend for the Brellin Vocoder\r\n"));
  // The outline's sections in order, divided by lines of ten hyphens.
  qsizetype at = 0;
  for (const char* section : {"Info:", "Requirements:", "Usage:", "Notes:", "Disclaimer:"}) {
    // Each search starts where the last section was found, so the headings have to come in this
    // order. A missing one gives -1, which fails the check just as a misplaced one does.
    const qsizetype found = readme.indexOf(QString("\r\n----------\r\n\r\n") + section, at);
    QVERIFY2(found > at, section);
    at = found;
  }
  for (const char* term :
       {"vocoder.tmp", "orvane.cfg", "\"vocoder\"", "Chunk Length", "Chunk Overlap", "Band Count",
        "Eject", "Record", "Play", "Preset Store", "Preset Load", "WAV out", "sine", "sawtooth",
        "repeats", "orvane.example.org"})
    QVERIFY2(readme.contains(term), term);
  // It keeps up with the panel: every key of the panel's table and every entry of its menu.
  const QString flat = QString(readme).replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                           .simplified();
  // Looks in the unflattened text, since the two blanks before a key's name are part of the
  // pattern and simplified() would have merged them.
  for (const keys::Binding& b : keys::kBindings)
    QVERIFY2(readme.contains(QStringLiteral("  ") + b.shown + QStringLiteral(" ")), b.shown);
  std::vector<const char*> entries(std::begin(texts::kMenuSizes), std::end(texts::kMenuSizes));
  for (const char* e : {texts::kMenuDemoSounds, texts::kMenuUndo, texts::kMenuRedo,
                        texts::kMenuFollowKnobs,
                        texts::kMenuLoopPreview, texts::kMenuSoundWindow,
                        texts::kMenuRecentPresets, texts::kMenuStopSound, texts::kMenuHelp})
    entries.push_back(e);
  for (const char* e : entries) {
    // Keeps what stands before the first tab; an entry without a tab stays whole.
    const QString entry = QString::fromUtf8(e).section('\t', 0, 0);  // without its key
    // The quotes are part of the search, so an entry's name that merely occurs within a sentence
    // or a longer name doesn't count.
    QVERIFY2(flat.contains('"' + entry + '"'), qPrintable(entry));
  }
  // Where its files are, and what Play does during a render, as the program does it.
  QVERIFY(!flat.contains(QStringLiteral("the folder Orvane was started from")));
  QVERIFY(!flat.contains(QStringLiteral("plays what the file held before")));
  QVERIFY(flat.contains(QStringLiteral("~/.local/state/orvane")));
}

// Supplies main() with the QApplication that widgets need. The class with Q_OBJECT is declared in
// a .cpp file, so its generated .moc has to be included after it, or the slots would have no
// meta-object code to link with.
QTEST_MAIN(SetupDialogTest)
#include "setup_dialog_test.moc"
