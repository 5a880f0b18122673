#include "ui/errorreport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

ErrorReport::ErrorReport(Box box, Log log)
    : box_(box ? std::move(box) : Box(&ErrorReport::standardBox)),
      log_(log ? std::move(log) : Log(&ErrorReport::standardLog))
{
}

void ErrorReport::report(const QString& message)
{
    const QString name = caption();
    log_(name + ": " + sentence(message));
    if (ending_)
        return;
    if (!box_(name, text(message))) {
        // "Kill the program": no unwinding through the handlers that are
        // still running, no further events.
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

QString ErrorReport::caption()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QStringLiteral("verdano") : QFileInfo(path).completeBaseName();
}

QString ErrorReport::sentence(const QString& message)
{
    return message.endsWith(u'.') ? message : message + u'.';
}

QString ErrorReport::text(const QString& message)
{
    return sentence(message) +
           QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                          "Press Cancel to kill the program.");
}

bool ErrorReport::standardBox(const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok | QMessageBox::Cancel);
    // A file name is no markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape and the title bar's close mean OK: a box that ends the program
    // takes the explicit Cancel button, never a reflex of the hand.
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() != box.button(QMessageBox::Cancel);
}

void ErrorReport::standardLog(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}
