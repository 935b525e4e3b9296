// Themes, the font bar, the version dialog and the help commands, offscreen.
#include "WindowTestSupport.h"

#include "app/AboutBox.h"
#include "app/FontBar.h"
#include "app/Themes.h"
#include "core/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// Runs one main window on a temporary settings file seeded with a theme, so that tests can drive
// menus, font boxes and dialogs as a user would and read back the result. The seed must be saved
// before start(), because the window takes its theme from the file as it comes up. Tests then
// trigger commands or pick entries, look at the window and the palette, and read the file again
// after a close or restart. The application's style and palette belong to the whole process, so
// tests that set a theme directly put theme 0 back.
struct LookWindow : TTestWindow {
    QList<QUrl> opened;
    explicit LookWindow(int storedTheme = 0) : TTestWindow(false)
    {
        TIniFile seed;
        seed.writeInteger("Condition", "Theme", storedTheme);
        seed.save(settingsFile());
        start();
        // Set after start(), since the hook sits on the window object. It records each URL in
        // order and returns true, so the caller sees a successful open and no real browser is
        // involved.
        w->OpenUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
    }
    // Reads the file anew on each call, so it shows what has been saved, not what the window holds
    // in memory. The fallback -99 keeps a missing entry apart from -1, which one test stores on
    // purpose.
    int storedTheme() const { return TIniFile(settingsFile()).readInteger("Condition", "Theme", -99); }
    // A widget in a tool bar is shown and hidden through its action. The action's flag is asked
    // because QWidget::isVisible would also be false whenever the window itself is not shown. A
    // box that is not in the bar counts as not shown.
    bool colourBoxShown() const
    {
        for (QAction* a : w->look().fontBar()->actions())
            if (w->look().fontBar()->widgetForAction(a) == w->look().fontColorBox()) return a->isVisible();
        return false;
    }
    // Returns every checked entry rather than the first one, so a comparison with a one-element
    // list fails both when no mark is set and when two are.
    QStringList checkedThemes() const
    {
        QStringList out;
        for (int n = 0; n < kThemeCount; ++n)
            if (w->command(ThemeCommandName(n))->isChecked()) out << ThemeCommandName(n);
        return out;
    }
    // Picks an entry as the user does: the box changes, then reports it.
    static void choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        // findText gives -1 for a missing entry. The assertion then leaves this helper but not the
        // calling test, which goes on with a failure already recorded.
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt keeps for the user's own
        // choice, so it is emitted by hand. This also reports a choice of the entry that was
        // already current.
        emit box->activated(index);
    }
    // Selects the characters from "from" up to but not including "to": 0 and 3 on "abcdef" select
    // "abc". Equal values leave a bare cursor with no selection.
    void selectViewer(int from, int to)
    {
        QTextCursor c = w->viewer().textView()->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        // textCursor() returns a copy, so the view's selection does not change until the cursor is
        // handed back.
        w->viewer().textView()->setTextCursor(c);
    }
    QTextCharFormat viewerFormatAt(int position) const
    {
        // A cursor of its own on the document leaves the view's selection alone, which matters
        // because selection changes drive the font boxes.
        QTextCursor c(w->viewer().textView()->document());
        // charFormat describes the character before the cursor, hence the step of one: position 1
        // in "abcdef" puts the cursor at 2 and reads the format of "b". The position must be that
        // of an existing character.
        c.setPosition(position + 1);
        return c.charFormat();
    }
};
} // namespace

TEST(Themes, ChoosingAnotherThemeAsksAndRestartsOnlyOnYes)
{
    {
        LookWindow win(0);
        // The answer has to be in place before the trigger, because the question is asked and
        // answered while trigger() runs.
        win.dialogs.answers = {Dialogs::Answer::No};
        win.w->command("Theme2")->trigger();
        EXPECT_EQ(win.dialogs.texts(), QStringList{"スタイル変更を有効にするために\nプログラムを再起動します"});
        // A checkable action changes its mark as soon as it is triggered, so after No the mark
        // must have been moved back to the theme still in use.
        EXPECT_EQ(win.checkedThemes(), QStringList{"Theme0"});
        EXPECT_FALSE(win.w->restartRequested());
        EXPECT_EQ(win.w->look().themeNumber(), 0);
    }
    {
        LookWindow win(0);
        win.dialogs.answers = {Dialogs::Answer::Yes};
        win.w->command("Theme2")->trigger();
        // The restart closes the window first, which writes the new theme.
        EXPECT_TRUE(win.w->restartRequested());
        EXPECT_TRUE(win.w->closed());
        EXPECT_EQ(win.storedTheme(), 2);
    }
    {
        LookWindow win(3);
        win.w->command("Theme3")->trigger();  // the theme in use: nothing asked
        EXPECT_TRUE(win.dialogs.shown.isEmpty());
        EXPECT_EQ(win.checkedThemes(), QStringList{"Theme3"});
        EXPECT_FALSE(win.w->restartRequested());
    }
}

TEST(Themes, TheRestartedProcessComesUpInTheChosenLook)
{
    LookWindow first(0);
    first.dialogs.answers = {Dialogs::Answer::Yes};
    first.w->command("Theme2")->trigger();
    ASSERT_TRUE(first.w->restartRequested());
    // The new process reads what the old one wrote.
    first.start();
    // The constructor alone writes the seed, so the 2 seen after the second start() comes from
    // what the closing window saved.
    EXPECT_EQ(first.w->look().themeNumber(), 2);
    EXPECT_EQ(first.checkedThemes(), QStringList{"Theme2"});
    const QPalette p = QApplication::palette();
    // Lightness runs from 0 to 255; a base below 60 with text above 200 can only be a dark look.
    EXPECT_LT(p.color(QPalette::Base).lightness(), 60);
    EXPECT_GT(p.color(QPalette::Text).lightness(), 200);
}

TEST(Themes, ColourBoxAndLookPerTheme)
{
    for (int n = 0; n < kThemeCount; ++n) {
        LookWindow win(n);
        EXPECT_EQ(win.checkedThemes(), QStringList{ThemeCommandName(n)}) << n;
        // Theme 0 is the one theme that offers the colour box; under the others it is both
        // disabled and taken out of the bar.
        EXPECT_EQ(win.w->look().fontColorBox()->isEnabled(), n == 0) << n;
        EXPECT_EQ(win.colourBoxShown(), n == 0) << n;
        // Our themes draw through Fusion (under a proxy of ours for the menus).
        QStyle* style = QApplication::style();
        // The proxy reports on itself, so the style underneath is what gets compared. A style that
        // is no proxy makes the cast null and is compared directly.
        if (auto* proxy = qobject_cast<QProxyStyle*>(style)) style = proxy->baseStyle();
        // Theme 0 passes whatever its style is, since it follows the desktop.
        EXPECT_EQ(style->name().compare("fusion", Qt::CaseInsensitive) == 0 || n == 0, true) << n;
        // Every text stays readable: text against its background differs
        // clearly in lightness in every role pair.
        const QPalette p = QApplication::palette();
        for (auto [fg, bg] : {std::pair{QPalette::Text, QPalette::Base}, {QPalette::WindowText, QPalette::Window},
                              {QPalette::ButtonText, QPalette::Button}, {QPalette::HighlightedText, QPalette::Highlight},
                              {QPalette::ToolTipText, QPalette::ToolTipBase}})
            EXPECT_GT(std::abs(p.color(fg).lightness() - p.color(bg).lightness()), 100) << n << " role " << fg;
    }
}

// A menu's separators show under every theme of ours, the dark one too
// (Fusion's own faint black vanished there): the line differs clearly from
// the menu around it.
TEST(Themes, MenuSeparatorsShowUnderEveryTheme)
{
    EnsureWindowApp();
    // Starts at 1 because theme 0 takes the desktop's style, whose separators are not drawn by
    // these themes.
    for (int n = 1; n < kThemeCount; ++n) {
        ASSERT_TRUE(ApplyApplicationTheme(n));
        QMenu menu;
        // The separator needs an entry on both sides: by default QMenu hides a leading or trailing
        // separator, and its rectangle would then be empty.
        menu.addAction("A");
        QAction* separator = menu.addSeparator();
        menu.addAction("B");
        // The menu is never popped up, so polishing and sizing are done by hand before its picture
        // and its geometry are taken.
        menu.ensurePolished();
        menu.adjustSize();
        const QImage image = menu.grab().toImage();
        const QRect line = menu.actionGeometry(separator);
        ASSERT_FALSE(line.isEmpty()) << n;
        const int x = line.center().x();
        // The top row of the separator's rectangle stands for the menu's background. The loop
        // below keeps the largest difference found in that column: a background of 240 with a line
        // at 190 gives 50 and passes, one at 210 gives 30 and fails.
        const QColor around = image.pixelColor(x, line.top());
        int contrast = 0;
        for (int y = line.top(); y <= line.bottom(); ++y)
            contrast = std::max(contrast, std::abs(image.pixelColor(x, y).lightness() - around.lightness()));
        EXPECT_GE(contrast, 40) << "theme " << n;
    }
    ApplyApplicationTheme(0);
}

// Aurora is not the light theme again: its window and buttons are tinted
// cool (blue-green over red) and its accent is its own.
TEST(Themes, AuroraHasItsCoolAccent)
{
    EnsureWindowApp();
    ASSERT_TRUE(ApplyApplicationTheme(1));
    // palette() returns a copy, so these colours stay those of theme 1 after theme 3 is applied.
    const QPalette light = QApplication::palette();
    ASSERT_TRUE(ApplyApplicationTheme(3));
    const QPalette aurora = QApplication::palette();
    ApplyApplicationTheme(0);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Highlight}) {
        const QColor a = aurora.color(role), l = light.color(role);
        // Adds up the three channel differences. For example, (205, 230, 238) against (240, 240,
        // 240) gives 35 + 10 + 2 = 47, above 40, and its blue and green both exceed red by more
        // than 10.
        EXPECT_GT(std::abs(a.red() - l.red()) + std::abs(a.green() - l.green()) + std::abs(a.blue() - l.blue()), 40) << role;
        EXPECT_GT(a.blue(), a.red() + 10) << role;
        EXPECT_GT(a.green(), a.red() + 10) << role;
    }
}

TEST(Themes, AnUnknownStoredNumberAppliesNothingAndIsWrittenBack)
{
    for (int stored : {7, -1}) {
        LookWindow win(stored);
        // No theme entry matches 7 or -1, so none may be marked, and the window must not fall back
        // to marking theme 0.
        EXPECT_TRUE(win.checkedThemes().isEmpty()) << stored;
        win.w->close();
        // The number was in the file before the close as well, so this shows that closing does not
        // replace it with a valid theme.
        EXPECT_EQ(win.storedTheme(), stored);
    }
}

TEST(Themes, ClassicTakesBlackTextAndTheDesktopLookTheFirstColourEntry)
{
    LookWindow win(0);
    // Red is picked first so that the later change to black can be seen.
    win.choose(win.w->look().fontColorBox(), "赤");
    win.dialogs.answers = {Dialogs::Answer::Yes};
    win.w->command("Theme4")->trigger();
    EXPECT_EQ(win.w->look().fontColorBox()->currentText(), "黒");
    EXPECT_EQ(win.w->viewer().textView()->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(win.storedTheme(), 4);
    // The saved 0 shows that the colour is changed before the closing window writes its settings.
    // The fallback -1 keeps a missing entry from passing as black.
    EXPECT_EQ(TIniFile(win.settingsFile()).readInteger("Condition", "FontColor", -1), 0);  // black

    LookWindow other(1);
    // The box is disabled under theme 1, but choose() sets the index and emits the signal itself,
    // so the pick still goes through.
    other.choose(other.w->look().fontColorBox(), "赤");
    other.dialogs.answers = {Dialogs::Answer::Yes};
    other.w->command("Theme0")->trigger();
    EXPECT_EQ(other.w->look().fontColorBox()->currentIndex(), 0);
}

TEST(FontBar, SizeGoesToTheSelectionOrElseToTheDefaultsThatAreStored)
{
    LookWindow win(0);
    win.w->viewer().setText("abcdef\nsecond line");
    QApplication::processEvents();
    const int defaultSize = win.w->viewer().textView()->font().pointSize();
    // With a default of 14 the checks below could not tell a formatted selection from untouched
    // text.
    ASSERT_NE(defaultSize, 14);

    win.selectViewer(0, 3);
    win.choose(win.w->look().fontSizeBox(), "14");
    EXPECT_EQ(win.viewerFormatAt(1).fontPointSize(), 14);
    // A point size of 0 means that the character format carries no size of its own and the view's
    // font applies.
    EXPECT_EQ(win.viewerFormatAt(4).fontPointSize(), 0);  // outside the selection: untouched
    EXPECT_EQ(win.w->viewer().textView()->font().pointSize(), defaultSize);

    // An empty selection: from here on the boxes change the view's default font, which is what
    // gets stored at close.
    win.selectViewer(5, 5);
    win.choose(win.w->look().fontSizeBox(), "16");
    win.choose(win.w->look().fontNameBox(), win.w->look().fontNameBox()->itemText(0));
    EXPECT_EQ(win.w->viewer().textView()->font().pointSize(), 16);
    EXPECT_EQ(win.w->viewer().textView()->font().family(), win.w->look().fontNameBox()->itemText(0));
    win.w->close();
    const TIniFile ini(win.settingsFile());
    EXPECT_EQ(ini.readInteger("Condition", "FontSize", 0), 16);
    EXPECT_EQ(ini.readString("Condition", "FontName", {}), win.w->look().fontNameBox()->itemText(0));
}

TEST(FontBar, SelectingShowsTheSelectionsSizeWithoutWritingBack)
{
    LookWindow win(0);
    win.w->viewer().setText("abcdef");
    QApplication::processEvents();
    win.selectViewer(0, 3);
    win.w->look().fontSizeBox()->setEditText("13");  // typed, not in the list
    emit win.w->look().fontSizeBox()->lineEdit()->editingFinished();
    // setEditText clears the line edit's modified flag, which real typing would set. Setting it
    // here makes the next editingFinished look like the end of the user's own input.
    win.w->look().fontSizeBox()->lineEdit()->setModified(true);
    emit win.w->look().fontSizeBox()->lineEdit()->editingFinished();
    EXPECT_EQ(win.viewerFormatAt(1).fontPointSize(), 13);

    win.selectViewer(4, 6);  // defaults: the view's own size is shown
    // Characters 4 and 5 have no size of their own, so the box falls back to the view's font.
    EXPECT_EQ(win.w->look().fontSizeBox()->currentText(), QString::number(win.w->viewer().textView()->font().pointSize()));
    win.selectViewer(0, 2);
    EXPECT_EQ(win.w->look().fontSizeBox()->currentIndex(), -1);  // 13 is no entry
    EXPECT_EQ(win.w->look().fontSizeBox()->currentText(), "13");
    // Following is on just while the boxes are being updated; left on, it would make the user's
    // next choice go nowhere.
    EXPECT_FALSE(win.w->look().boxesFollowing());
    // While the boxes follow a selection nothing is written back.
    win.w->look().setBoxesFollowing(true);
    win.choose(win.w->look().fontSizeBox(), "48");
    // Characters 0 and 1 are still selected, so without the guard this one would now be 48.
    EXPECT_EQ(win.viewerFormatAt(1).fontPointSize(), 13);
    win.w->look().setBoxesFollowing(false);
    // Free text that is no size changes nothing.
    win.w->look().fontSizeBox()->setEditText("big");
    win.w->look().fontSizeBox()->lineEdit()->setModified(true);
    emit win.w->look().fontSizeBox()->lineEdit()->editingFinished();
    EXPECT_EQ(win.viewerFormatAt(1).fontPointSize(), 13);
}

TEST(FontBar, MassMailModeChangesTheBodyEditorAndTheHeldFont)
{
    LookWindow win(0);
    win.w->viewer().setText("viewer text");
    win.w->command("MLSender")->trigger();
    ASSERT_TRUE(win.w->massMailModeOn());
    win.w->senderPage().bodyEditor()->setPlainText("body text");
    // Taken by value before the boxes are used, so the comparison at the end shows whether the
    // viewer's font was touched.
    const QFont viewerFont = win.w->viewer().textView()->font();

    win.choose(win.w->look().fontSizeBox(), "20");
    win.choose(win.w->look().fontColorBox(), "赤");
    // Entry 1 needs at least two font families installed.
    win.choose(win.w->look().fontNameBox(), win.w->look().fontNameBox()->itemText(1));
    EXPECT_EQ(win.w->senderPage().bodyEditor()->font().pointSize(), 20);
    EXPECT_EQ(win.w->senderPage().bodyEditor()->font().family(), win.w->look().fontNameBox()->itemText(1));
    EXPECT_EQ(win.w->senderPage().bodyEditor()->palette().color(QPalette::Text), QColor(Qt::red));
    // The held font is kept next to the editor's own, and each of the three choices must reach
    // both.
    EXPECT_EQ(win.w->look().fontBarLogic()->held.size, 20);
    EXPECT_EQ(win.w->look().fontBarLogic()->held.colour, QColor(Qt::red));
    EXPECT_EQ(win.w->look().fontBarLogic()->held.name, win.w->look().fontNameBox()->itemText(1));
    EXPECT_EQ(win.w->viewer().textView()->font(), viewerFont);
    EXPECT_NE(win.w->viewer().textView()->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST(FontBar, StoredColourIsRestoredAndSaved)
{
    LookWindow win(0);
    win.choose(win.w->look().fontColorBox(), "紺");
    EXPECT_EQ(win.w->viewer().textView()->palette().color(QPalette::Text), QColor(0, 0, 0x80));
    win.w->close();
    // The colour is stored with blue in the high byte and red in the low one: red 0, green 0, blue
    // 0x80 becomes 0x800000.
    EXPECT_EQ(TIniFile(win.settingsFile()).readInteger("Condition", "FontColor", -1), 0x800000);
    win.start();
    EXPECT_EQ(win.w->look().fontColorBox()->currentText(), "紺");
    EXPECT_EQ(win.w->viewer().textView()->palette().color(QPalette::Text), QColor(0, 0, 0x80));
}

TEST(AboutBox, VersionLineNeedsFourNumbers)
{
    // A version line needs exactly four numeric parts, each within 16 bits: 65536 is one more than
    // the largest value, 65535.
    struct Case {
        const char* version;
        const char* line;
    } cases[] = {{"0.1.0.0", "バージョン: 0.1.0.0"}, {"12.3.45.6", "バージョン: 12.3.45.6"},
                 {"1.2.3", ""}, {"1.2.3.x", ""}, {"65536.0.0.0", ""}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(VersionLine(c.version), QString::fromUtf8(c.line)) << c.version;
}

TEST(AboutBox, SystemLineFromOsRelease)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("os-release"));
    f.open(QIODevice::WriteOnly);
    // Covers the forms a value can take here: in double quotes, in single quotes and bare. The
    // quotes are removed, and the comment line between the entries must not disturb the one after
    // it.
    f.write("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
            "VERSION='12 (bookworm)'\n# comment\nID=debian\n");
    // Closing writes out the buffered text; ReadOsRelease opens the file by name and might
    // otherwise find it empty.
    f.close();
    const auto os = ReadOsRelease(f.fileName());
    EXPECT_EQ(os.value("NAME"), "Debian GNU/Linux");
    EXPECT_EQ(os.value("VERSION"), "12 (bookworm)");
    EXPECT_EQ(os.value("ID"), "debian");
    EXPECT_EQ(SystemLine(os.value("NAME"), os.value("VERSION"), "6.1.0-18-amd64"),
              "Debian GNU/Linux / 12 (bookworm)\nBuild 6.1.0-18-amd64");
    // Without a version the " / " goes too, and the build line follows the name directly.
    EXPECT_EQ(SystemLine("Arch Linux", "", "6.6.1-arch1-1"), "Arch Linux\nBuild 6.6.1-arch1-1");
    EXPECT_TRUE(ThisSystemLine().contains("\nBuild " + QSysInfo::kernelVersion()));
}

TEST(AboutBox, ContactLinkIsAPercentEncodedMailtoAddress)
{
    // Compared in fully encoded form, because the default string form of a QUrl would show the
    // Japanese text decoded.
    EXPECT_EQ(ContactMailUrl("support@kestrova.example").toString(QUrl::FullyEncoded),
              "mailto:support@kestrova.example?subject=%E5%95%8F%E5%90%88%E3%81%9B%28Qlbx%29"
              "&body=%E3%83%97%E3%83%AD%E3%82%B0%E3%83%A9%E3%83%A0%E3%81%AE%E4%B8%8D%E5%85%B7%E5%90%88"
              "%E3%80%81%E8%A6%81%E6%9C%9B%E3%81%AA%E3%81%A9");
    // A setting cannot smuggle in fields of its own.
    EXPECT_EQ(ContactMailUrl("a@b.example?bcc=x@y.example").toString(QUrl::FullyEncoded).count('?'), 1);
}

TEST(AboutBox, WindowShowsVersionLinksAndTheSwitchCaption)
{
    LookWindow win(2);
    // Set near the end of the callback. A failed assertion in there returns from the lambda alone,
    // so this flag tells the test whether the checks were run through.
    bool looked = false;
    // The dialog is modal: it is looked at while it runs.
    QTimer::singleShot(0, [&] {
        auto* box = win.w->findChild<TAboutBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "製品バージョン");
        EXPECT_EQ(box->Version->text(), VersionLine(QStringLiteral(QUILLBOX_PROJECT_VERSION)));
        EXPECT_FALSE(box->Version->text().isEmpty());
        EXPECT_EQ(box->SwitchButton->text(), "共通設定にする");  // the personal folder exists
        EXPECT_EQ(box->linkColour(box->HomePage), QColor(Qt::white));
        EXPECT_EQ(box->linkColour(box->MakerName), QColor(Qt::white));
        // The link answers to the button release, so the event is sent to the label directly,
        // without a press.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(box->MakerName, &release);
        // The store of a first start lives in the personal folder: the
        // switch to shared settings would delete it, so it is refused.
        box->SwitchButton->click();
        EXPECT_TRUE(QFileInfo(win.folders.personal).isDir());
        EXPECT_EQ(box->SwitchButton->text(), "共通設定にする");
        looked = true;
        // Ends the dialog's own event loop, which lets the trigger() below return.
        box->reject();
    });
    // Blocks until the dialog is closed. The callback was queued beforehand and runs inside the
    // dialog's event loop.
    win.w->command("About")->trigger();
    EXPECT_TRUE(looked);
    ASSERT_EQ(win.opened.size(), 1);
    EXPECT_EQ(win.opened[0].scheme(), "mailto");
    EXPECT_EQ(win.opened[0].path(), "support@kestrova.example");
    // last() must not be called on an empty list, so this check has to stop the test first.
    ASSERT_FALSE(win.dialogs.shown.isEmpty());
    EXPECT_EQ(win.dialogs.shown.last().kind, "error");
    EXPECT_FALSE(win.w->restartRequested());
}

TEST(AboutBox, LinkColoursFollowTheThemeAndTheMouse)
{
    // Must come before the table, whose last row already asks the application for its palette.
    EnsureWindowApp();
    struct Case {
        int theme;
        QColor home, maker, hovered;
    } cases[] = {{1, Qt::black, QColor(0, 0, 0x80), Qt::blue},
                 {3, Qt::black, QColor(0, 0, 0x80), Qt::blue},
                 {4, Qt::black, QColor(0, 0, 0x80), Qt::blue},
                 {2, Qt::white, Qt::white, QApplication::palette().color(QPalette::Highlight)}};
    for (const Case& c : cases) {
        TAboutBox::Inputs in;
        in.version = "1.2.3.4";
        // The box takes its theme from its inputs, so each case runs without applying the theme to
        // the application.
        in.theme = c.theme;
        in.links = {"https://kestrova.example/", "a@kestrova.example"};
        TAboutBox box(in);
        EXPECT_EQ(box.linkColour(box.HomePage), c.home) << c.theme;
        EXPECT_EQ(box.linkColour(box.MakerName), c.maker) << c.theme;
        // No real pointer is moved: Enter and Leave are sent by hand, and Leave has to bring back
        // the colour from before the hover.
        QEvent enter(QEvent::Enter), leave(QEvent::Leave);
        QApplication::sendEvent(box.MakerName, &enter);
        EXPECT_EQ(box.linkColour(box.MakerName), c.hovered) << c.theme;
        QApplication::sendEvent(box.MakerName, &leave);
        EXPECT_EQ(box.linkColour(box.MakerName), c.maker) << c.theme;
    }
}

TEST(AboutBox, NoVersionReportsTheErrorAndShowsNoLine)
{
    EnsureWindowApp();
    QStringList errors;
    int switched = 0;
    TAboutBox::Inputs in;
    in.version = "0.1";
    in.executablePath = "/usr/bin/quillbox";
    // The callbacks hold references to errors and switched, so both are declared before the box
    // and outlive it.
    in.error = [&](const QString& text) { errors << text; };
    in.switchCaption = [&] { return switched ? QStringLiteral("個別設定にする") : QStringLiteral("共通設定にする"); };
    in.runSwitch = [&] { ++switched; };
    TAboutBox box(in);
    // The error is reported while the box is being constructed, before anything is shown.
    EXPECT_EQ(errors, QStringList{"Can't get file version information for /usr/bin/quillbox"});
    // isHidden asks about the label itself; isVisible would be false in any case, since the box is
    // never shown.
    EXPECT_TRUE(box.Version->isHidden());
    EXPECT_EQ(box.SwitchButton->text(), "共通設定にする");
    box.SwitchButton->click();
    EXPECT_EQ(switched, 1);
    // switched is now 1, so the caption function gives its other text, which shows that the box
    // asks for it again after the switch has run.
    EXPECT_EQ(box.SwitchButton->text(), "個別設定にする");  // refreshed after each use
}

TEST(Help, CommandsOpenTheGuideAndItsIndex)
{
    LookWindow win(0);
    win.w->CompiledHelpFile = QUILLBOX_SOURCE_DIR "/docs/help/Quillboxhlp.html";
    win.w->command("Hcontents")->trigger();
    win.w->command("Hkeyword")->trigger();
    ASSERT_EQ(win.opened.size(), 2);
    EXPECT_EQ(win.opened[0], QUrl::fromLocalFile(win.w->CompiledHelpFile));
    EXPECT_EQ(win.opened[1].fragment(), "index");
    // The fragment is of use only if the guide has a matching anchor, so the real document is
    // searched for it.
    QFile guide(win.w->CompiledHelpFile);
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    EXPECT_TRUE(guide.readAll().contains("id=\"index\""));

    win.w->CompiledHelpFile = win.path("missing/Quillboxhlp.html");
    win.w->command("Hcontents")->trigger();
    // Still the two URLs from before: a missing guide is reported in the status bar and no open is
    // attempted.
    EXPECT_EQ(win.opened.size(), 2);
    EXPECT_TRUE(win.w->statusText().contains("ヘルプファイルが見つかりません"));
}

// Help where no browser can be started: xdg-open missing, or xdg-open
// finding no browser (its exit status 3). The user is told, with the guide's
// path; a browser that opens says nothing.
TEST(Help, NoBrowserIsSaidWithTheGuidesPath)
{
    struct Case {
        const char* name;
        const char* xdgOpen;  // the stand-in's script; null: none on PATH
        bool told;
    };
    const Case cases[] = {
        {"no xdg-open", nullptr, true},
        {"no browser", "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n", true},
        {"a browser", "#!/bin/sh\nexit 0\n", false},
    };
    const QByteArray path = qgetenv("PATH");
    for (const Case& c : cases) {
        // The plain fixture is used because LookWindow replaces OpenUrl, and the window's own way
        // of opening a URL is what is tested here.
        TTestWindow win;
        QDir().mkpath(win.path("bin"));
        if (c.xdgOpen) {
            const QString script = win.write("bin/xdg-open", c.xdgOpen);
            // A newly written file is not executable, and without this the script could not be
            // started.
            QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        }
        // PATH holds nothing but this folder, so an installed xdg-open cannot be found. The
        // scripts still run, as they name /bin/sh in full and use only shell built-ins.
        qputenv("PATH", win.path("bin").toUtf8());
        win.w->CompiledHelpFile = win.write("Quillboxhlp.html", "<html></html>");
        win.w->command("Hcontents")->trigger();
        for (int i = 0; i < 100 && win.dialogs.shown.isEmpty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Where no message is expected, extra rounds give a late one the chance to appear and fail
        // the test.
        if (!c.told) for (int i = 0; i < 25; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Restored before the assertions, since a failing ASSERT leaves the test at once and later
        // tests would inherit the changed PATH.
        qputenv("PATH", path);
        if (c.told) {
            ASSERT_EQ(win.dialogs.shown.size(), 1) << c.name;
            EXPECT_EQ(win.dialogs.shown[0].kind, "error") << c.name;
            EXPECT_TRUE(win.dialogs.shown[0].text.contains(win.w->CompiledHelpFile)) << c.name;
        } else {
            EXPECT_TRUE(win.dialogs.shown.isEmpty()) << c.name;
        }
    }
}

TEST(FontBar, ClosingADropDownGivesTheKeyboardToTheEditorOfTheMode)
{
    LookWindow win(0);
    win.w->viewer().setText("text");  // an empty view is hidden behind the drop hint
    win.w->show();
    // Qt reports a focus widget only while one of its windows is active, so the window is shown
    // and made active first.
    QApplication::setActiveWindow(win.w.get());
    auto closeDropDown = [&](QComboBox* box) {
        // The box takes the focus first, so that finding it in the editor afterwards proves it was
        // handed over.
        box->setFocus();
        box->showPopup();
        QApplication::processEvents();
        box->hidePopup();
        // Several rounds, because handling one event can post another and the focus may move in a
        // later one.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    };
    closeDropDown(win.w->look().fontSizeBox());
    EXPECT_EQ(QApplication::focusWidget(), win.w->viewer().textView());
    win.w->command("MLSender")->trigger();
    closeDropDown(win.w->look().fontNameBox());
    EXPECT_EQ(QApplication::focusWidget(), win.w->senderPage().bodyEditor());
}
