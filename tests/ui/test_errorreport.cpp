// The standard error report: its text, where it goes, and the real box.

#include "ui/errorreport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Checks the error report at three depths: the text it composes, where a report is sent, and the
// real message box. The routing tests hand ErrorReport two callbacks, one for the box and one for
// the console, which record their calls, so no window opens there. The last test runs standardBox
// itself, which blocks, and answers it from a timer set beforehand.
class ErrorReportTest : public QObject {
    Q_OBJECT
private slots:
    void text_data();
    void text();
    void captionIsTheExecutableName();
    void reportGoesToTheConsoleAndTheBox();
    void onceEndingOnlyToTheConsole();
    void realBox_data();
    void realBox();
};

void ErrorReportTest::text_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    const QString choices = "\n\nPress OK to ignore and risk data corruption.\n"
                            "Press Cancel to kill the program.";
    QTest::newRow("full stop appended") << "Division by zero" << "Division by zero." + choices;
    QTest::newRow("full stop kept single") << "Stop." << "Stop." + choices;
    // The stop inside "0.5" does not count: only the last character decides, and here it is a
    // quotation mark.
    QTest::newRow("quoted text") << "\"0.5\" is an invalid float"
                                 << "\"0.5\" is an invalid float." + choices;
    QTest::newRow("empty message") << "" << "." + choices;
}

void ErrorReportTest::text()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(ErrorReport::text(message), expected);
}

void ErrorReportTest::captionIsTheExecutableName()
{
    // Holds only while the test's executable is named test_errorreport; the console and box checks
    // below rely on the same name.
    QCOMPARE(ErrorReport::caption(), "test_errorreport");
}

void ErrorReportTest::reportGoesToTheConsoleAndTheBox()
{
    QStringList boxes;
    QStringList lines;
    // The first callback stands for the box and its true for OK, which lets report() return; the
    // second takes the console's line.
    ErrorReport report(
        [&](const QString& caption, const QString& text) {
            boxes << caption + "|" + text;
            return true;
        },
        [&](const QString& line) { lines << line; });
    report.report("Division by zero");
    // The console gets caption and sentence without the choice of buttons, which only the box can
    // offer.
    QCOMPARE(lines, QStringList{"test_errorreport: Division by zero."});
    QCOMPARE(boxes, QStringList{"test_errorreport|" + ErrorReport::text("Division by zero")});
}

void ErrorReportTest::onceEndingOnlyToTheConsole()
{
    int boxes = 0;
    QStringList lines;
    // The comma expression counts the call and then answers false, which is Cancel.
    ErrorReport report([&](const QString&, const QString&) { return ++boxes, false; },
                       [&](const QString& line) { lines << line; });
    report.setEnding();
    // A box answering Cancel would end this test's process: it must not be asked.
    report.report("Floating point overflow");
    report.report("Division by zero");
    QCOMPARE(boxes, 0);
    QCOMPARE(lines.size(), 2);
}

void ErrorReportTest::realBox_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("OK") << "ok" << true;
    QTest::newRow("Cancel") << "cancel" << false;
    // Only the explicit Cancel ends the program: a reflex of Escape, or the
    // title bar's close, must not lose a run.
    QTest::newRow("Escape") << "escape" << true;
    // Left to itself, QMessageBox gives both Escape and closing to the button with the reject
    // role, here Cancel; these rows hold only if the box decides otherwise.
    QTest::newRow("closing the box") << "close" << true;
    QTest::newRow("Return takes the default") << "return" << true;
}

void ErrorReportTest::realBox()
{
    QFETCH(QString, answer);
    QFETCH(bool, goesOn);

    const QString text = ErrorReport::text("Unable to open file \"area2.bmp\"");
    QString seen;
    // Must be set before standardBox is called: the timer fires inside the box's own event loop,
    // while the call below is still waiting.
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            seen = "no box";
            return;
        }
        seen = box->windowTitle() + "|" + box->text();
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box->button(QMessageBox::Ok)->text(), "OK");
        QCOMPARE(box->button(QMessageBox::Cancel)->text(), "Cancel");
        if (answer == "ok")
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        else if (answer == "cancel")
            QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
        else if (answer == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (answer == "return")
            QTest::keyClick(box, Qt::Key_Return);
        else
            box->close();
    });
    const bool result = ErrorReport::standardBox(ErrorReport::caption(), text);
    // Compared after the box has gone; if the timer never ran, seen is still empty and this fails.
    QCOMPARE(seen, ErrorReport::caption() + "|" + text);
    QCOMPARE(result, goesOn);
}

QTEST_MAIN(ErrorReportTest)
#include "test_errorreport.moc"
