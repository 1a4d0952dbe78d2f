// The settings dialog on Qt's offscreen platform, driven with Qt's test
// library as a person would: what it shows, typing, Enter, the error line, a
// save after an error, a failed write. Writes the screenshot for the README.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "ts3_plugin_exports.h"
#include "ui/dialog/settings_dialog.h"

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps a few blocks for the life of the process once Qt has asked it
// for fonts, and Qt's offscreen platform does not free its screen when the
// application ends; neither is ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its name, hence the C linkage and default visibility.
    // Each "leak:" line is a pattern; a leak whose stack matches one is left out of the report, so
    // one in the dialog's own code still fails the run unless its stack passes through these two
    // libraries.
    return "leak:libfontconfig.so\nleak:libqoffscreen.so\n";
}
#endif

namespace {
// Binary mode hands back the bytes as they are, so the tests can tell \r\n from \n. A file that
// can't be opened gives an empty string, which fails a comparison with real content.
std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}
}  // namespace

// Qt Test calls each private slot as a test, with init() before it and cleanup() after it, so no
// test sees another's settings file. A helper placed among the slots would be run as a test too,
// which is why Write() stands outside them.
class SettingsDialogTest : public QObject {
    Q_OBJECT

private:
    // Both are set anew by init(). The file at path_ doesn't exist until a test writes it or the
    // dialog saves, and several tests rely on that.
    std::string dir_;
    std::string path_;

    // The temporary stream closes at the end of the statement, so the content is on disk before a
    // form built on the next line reads it. Earlier content is replaced, and binary mode keeps the
    // line endings the test chose.
    void Write(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }

private slots:
    void init() {
        // mkdtemp writes the chosen name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/norvane_dialog_XXXXXX";
        QVERIFY(::mkdtemp(pattern) != nullptr);
        dir_ = pattern;
        path_ = dir_ + "/Norvane[LINK].ini";
    }
    void cleanup() {
        std::error_code ignored;
        // The overload with an error code doesn't throw on a failed removal, so tidying up can't
        // turn into a test failure.
        std::filesystem::remove_all(dir_, ignored);
    }

    void showsTheControlsWhereTheyBelong() {
        CfgForm::MyForm form(path_);
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Norvane_LINK"));
        // Laid out in pixels for a font of 6x13 and scaled to the one in use.
        QCOMPARE(form.font().family().isEmpty(), false);
        // Expected places and sizes go through the form's own scaling, so the design's 284 by 146
        // holds for whatever font the machine has.
        QCOMPARE(form.size(), form.ScaledSize(284, 146));
        // Equal minimum and maximum mean that a person can't resize the window.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(form.label1->text(), QStringLiteral("Link-Port:"));
        QCOMPARE(form.label1->pos(), form.Scaled(54, 35));
        QCOMPARE(form.textBox1->geometry(), QRect(form.Scaled(122, 32), form.ScaledSize(77, 20)));
        QCOMPARE(form.textBox1->text(), QStringLiteral("26001"));  // no file: the default
        QCOMPARE(form.button1->text(), QStringLiteral("Save"));
        QCOMPARE(form.button1->geometry(), QRect(form.Scaled(103, 58), form.ScaledSize(75, 23)));
        // The default button is the one Return presses, which the tests below use to save.
        QVERIFY(form.button1->isDefault());
        QCOMPARE(form.label2->pos(), form.Scaled(83, 9));
        // label2 is the error line. It stays hidden until a save is refused or fails.
        QVERIFY(form.label2->isHidden());
        QVERIFY(form.label2->font().bold() && form.label2->font().italic());
        QCOMPARE(form.label2->font().pointSizeF(), 8.25);
        QCOMPARE(form.label2->palette().color(QPalette::WindowText), QColor(0xDC, 0x14, 0x3C));
        QCOMPARE(form.label3->text(), QStringLiteral("IMPORTANT: After saving the Plugin restart..."));
        QCOMPARE(form.label3->pos(), form.Scaled(24, 109));
        QCOMPARE(form.label3->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0x80));
        QVERIFY2(form.label3->width() > 0 && form.label3->height() > 0, "labels size themselves to their text");
        // Whatever the font, nothing overlaps and every text is inside the window.
        QVERIFY(form.label1->geometry().right() < form.textBox1->geometry().left());
        QVERIFY(form.textBox1->geometry().bottom() < form.button1->geometry().top());
        QVERIFY(form.button1->geometry().bottom() < form.label3->geometry().top());
        // The casts give the list one element type, without which the loop wouldn't compile.
        // label2 is left out because it is hidden here; the error tests check its place.
        for (const QWidget* w : {static_cast<QWidget*>(form.label1), static_cast<QWidget*>(form.label3),
                                 static_cast<QWidget*>(form.textBox1), static_cast<QWidget*>(form.button1)}) {
            QVERIFY(form.rect().contains(w->geometry()));
        }
        QVERIFY2(!std::filesystem::exists(path_), "opening writes nothing");

        // The screenshot for the README, in the build's artifacts folder.
        QVERIFY(QDir().mkpath(QStringLiteral(NORVANE_ARTIFACTS_DIR)));
        const QString shot = QStringLiteral(NORVANE_ARTIFACTS_DIR "/settings-dialog.png");
        // grab() renders the widget into a pixmap, so no real screen is needed.
        QVERIFY(form.grab().save(shot, "PNG"));
        QVERIFY(QFileInfo(shot).size() > 0);
    }

    void showsThePortFromTheFile() {
        Write("[LINKSettings]\r\nPORT=27015\r\n");
        CfgForm::MyForm form(path_);
        QCOMPARE(form.textBox1->text(), QStringLiteral("27015"));
        // A hand-edited number longer than the field reaches it whole.
        Write("[LINKSettings]\r\nPORT=1234567890\r\n");
        // The ten digits are twice what can be typed, since typing stops at five. A second form is
        // needed because the first was built from the earlier content.
        CfgForm::MyForm edited(path_);
        QCOMPARE(edited.textBox1->text(), QStringLiteral("1234567890"));
    }

    void aSixthCharacterCannotBeTyped() {
        CfgForm::MyForm form(path_);
        form.show();
        // The field starts with the five characters 26001 and is full already, so without this no
        // typed key would be accepted.
        form.textBox1->clear();
        // Sent as key events, the characters meet the same limit as a person's typing: 1 to 5 go
        // in and 6 is dropped.
        QTest::keyClicks(form.textBox1, QStringLiteral("123456"));
        QCOMPARE(form.textBox1->text(), QStringLiteral("12345"));
    }

    void enterWithBadInputShowsTheErrorThenAValidSaveCloses() {
        QVERIFY(QDir().mkpath(QStringLiteral(NORVANE_ARTIFACTS_DIR)));
        // The comment line and the bare \n endings are there to show, at the end, that a save
        // changes the port's value and leaves the rest of the file alone.
        Write("; mine\n[LINKSettings]\nPORT=26001\n");
        CfgForm::MyForm form(path_);
        form.show();
        // A letter after digits, a form that a floating-point parser would accept as 1000, and an
        // empty field. For the last one keyClicks types nothing, so Return meets the cleared
        // field.
        for (const QString& bad : {QStringLiteral("80a"), QStringLiteral("1e3"), QString()}) {
            form.textBox1->clear();
            QTest::keyClicks(form.textBox1, bad);
            QTest::keyClick(form.textBox1, Qt::Key_Return);
            QVERIFY2(form.isVisible(), qPrintable(bad));
            QVERIFY(form.label2->isVisible());
            QCOMPARE(form.label2->text(), QStringLiteral("ERROR: Numbers only!!"));
            // A refused save must leave the file as it was, byte for byte.
            QCOMPARE(Content(path_), std::string("; mine\n[LINKSettings]\nPORT=26001\n"));
            if (bad == QStringLiteral("80a")) {
                QVERIFY(form.grab().save(QStringLiteral(NORVANE_ARTIFACTS_DIR "/settings-dialog-error.png"), "PNG"));
            }
        }
        form.textBox1->clear();
        // Blanks around the number are accepted and not written: " 80 " is saved as PORT=80.
        QTest::keyClicks(form.textBox1, QStringLiteral(" 80 "));
        QTest::keyClick(form.textBox1, Qt::Key_Enter);  // the keypad's Enter saves too
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // A good save also takes back the error left by the last bad input: the label is hidden
        // and its text is a single blank.
        QVERIFY(form.label2->isHidden());
        QCOMPARE(form.label2->text(), QStringLiteral(" "));
        QCOMPARE(Content(path_), std::string("; mine\n[LINKSettings]\nPORT=80\n"));
    }

    void saveWithoutChangeCreatesTheFile() {
        CfgForm::MyForm form(path_);
        form.show();
        QTest::mouseClick(form.button1, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        // With no file to take line endings from, the new one gets \r\n, and the port is the
        // default that the field showed.
        QCOMPARE(Content(path_), std::string("[LINKSettings]\r\nPORT=26001\r\n"));
    }

    void portsOutOfRangeAreRefusedWithTheRangeLine() {
        Write("[LINKSettings]\r\nPORT=26001\r\n");
        CfgForm::MyForm form(path_);
        form.show();
        // 0 and 65536 lie just outside the range, and 99999 is the largest number that can be
        // typed. -1 counts as a number despite its sign, so it gets the range line and not
        // "Numbers only".
        for (const QString& bad :
             {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("65536"), QStringLiteral("99999")}) {
            form.textBox1->clear();
            QTest::keyClicks(form.textBox1, bad);
            QTest::keyClick(form.textBox1, Qt::Key_Return);
            QVERIFY2(form.isVisible(), qPrintable(bad));
            QCOMPARE(form.label2->text(), QStringLiteral("ERROR: Port 1-65535 only!!"));
            QCOMPARE(form.label2->pos(), form.Scaled(83, 9));
            QVERIFY(form.rect().contains(form.label2->geometry()));
            QCOMPARE(Content(path_), std::string("[LINKSettings]\r\nPORT=26001\r\n"));
        }
        form.textBox1->clear();
        // The upper limit itself is accepted, and the same dialog can still save after four
        // refusals.
        QTest::keyClicks(form.textBox1, QStringLiteral("65535"));
        QTest::keyClick(form.textBox1, Qt::Key_Return);
        QVERIFY(!form.isVisible());
        QCOMPARE(Content(path_), std::string("[LINKSettings]\r\nPORT=65535\r\n"));
    }

    // Where and why, seen whole: the error line takes the lines it needs and
    // the dialog grows around it; a later short error puts everything back.
    void aFailedWriteSaysWhereAndWhyAndTheDialogStaysOpen() {
        // The parent folders don't exist, so the write fails with "no such file or directory". The
        // long path gives the error line more text than the normal layout has room for.
        const std::string nowhere = dir_ + "/no/such/folder/with/a/long/name/Norvane[LINK].ini";
        CfgForm::MyForm form(nowhere);
        form.show();
        // The field holds the default 26001, which passes the checks, so the save gets as far as
        // the write.
        QTest::keyClick(form.textBox1, Qt::Key_Return);
        QVERIFY(form.isVisible());
        QCOMPARE(form.label2->text(),
                 QString::fromStdString("ERROR: could not write the settings file\n" + nowhere + "\n" +
                                        std::make_error_code(std::errc::no_such_file_or_directory).message()));
        QCOMPARE(form.label2->palette().color(QPalette::WindowText), QColor(0xDC, 0x14, 0x3C));
        QVERIFY(form.label2->isVisible());
        QVERIFY(form.rect().contains(form.label2->geometry()));
        // The rows must keep their order after growing: the error line, then the port's label and
        // field, the button, and the note at the bottom.
        QVERIFY(form.label2->geometry().bottom() < form.textBox1->geometry().top());
        QVERIFY(form.label2->geometry().bottom() < form.label1->geometry().top());
        QVERIFY(form.textBox1->geometry().bottom() < form.button1->geometry().top());
        QVERIFY(form.button1->geometry().bottom() < form.label3->geometry().top());
        QVERIFY(form.rect().contains(form.label3->geometry()));
        // The grown dialog is again of fixed size, only taller than the design's 146 scaled
        // pixels.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(form.height() > form.ScaledSize(284, 146).height());
        QVERIFY(QDir().mkpath(QStringLiteral(NORVANE_ARTIFACTS_DIR)));
        QVERIFY(form.grab().save(QStringLiteral(NORVANE_ARTIFACTS_DIR "/settings-dialog-write-error.png"), "PNG"));

        form.textBox1->clear();
        // A one-line error after the long one must undo the growth, so the window and its controls
        // are compared with their first positions.
        QTest::keyClicks(form.textBox1, QStringLiteral("x"));
        QTest::keyClick(form.textBox1, Qt::Key_Return);
        QCOMPARE(form.label2->text(), QStringLiteral("ERROR: Numbers only!!"));
        QCOMPARE(form.label2->pos(), form.Scaled(83, 9));
        QCOMPARE(form.size(), form.ScaledSize(284, 146));
        QCOMPARE(form.textBox1->geometry(), QRect(form.Scaled(122, 32), form.ScaledSize(77, 20)));
        QCOMPARE(form.label3->pos(), form.Scaled(24, 109));
    }

    void aHandEditedLongPortIsShownAsTheFileHasItAndRefusedWithTheRangeLine() {
        Write("[LINKSettings]\r\nPORT=99999999999\r\n");
        CfgForm::MyForm form(path_);
        form.show();
        // Eleven digits don't fit in 32 bits. The value must still be judged as a number out of
        // range, not as something that isn't a number.
        QCOMPARE(form.textBox1->text(), QStringLiteral("99999999999"));
        QTest::keyClick(form.textBox1, Qt::Key_Return);
        QVERIFY(form.isVisible());
        QCOMPARE(form.label2->text(), QStringLiteral("ERROR: Port 1-65535 only!!"));
        QCOMPARE(Content(path_), std::string("[LINKSettings]\r\nPORT=99999999999\r\n"));
    }

    void configureRunsModallyInsideTheHostsApplication() {
        // The entry point opens the dialog in the current folder's file; a
        // person closes it with Escape, which writes nothing.
        const QString before = QDir::currentPath();
        // The entry point is given no path, so the current folder has to be the test's own for
        // path_ to be the file it would use.
        QVERIFY(QDir::setCurrent(QString::fromStdString(dir_)));
        bool sawDialog = false;
        // The call below doesn't return until the dialog closes, so the key press is queued first.
        // The zero timer fires once the dialog's own event loop runs, when it is the active modal
        // widget.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CfgForm::MyForm*>(QApplication::activeModalWidget());
            sawDialog = dialog != nullptr;
            if (dialog) QTest::keyClick(dialog, Qt::Key_Escape);
        });
        ts3plugin_configure(nullptr, nullptr);
        // Put back before the checks, because a failed QVERIFY returns at once and cleanup() then
        // removes the folder.
        QDir::setCurrent(before);
        QVERIFY(sawDialog);
        QVERIFY(!std::filesystem::exists(path_));
    }
};

// Supplies main(): it creates the QApplication that widgets need and runs the slots. The moc file
// is included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
