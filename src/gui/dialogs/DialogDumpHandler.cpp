#include "gui/dialogs/DialogDumpHandler.h"

#include "core/Console.h"
#include "core/Constants.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

const QString DialogDumpHandler::ISSUE_URL = BUG_REPORT_URL;
const QString DialogDumpHandler::SUPPORT_EMAIL = QStringLiteral("support@tavelo.org");

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DialogDumpHandler", text);
}

} // namespace

QString DialogDumpHandler::informativeText(const QString &dump_path)
{
    // Each placeholder is filled once, after translation, so a path that
    // holds "{email}" stays as it is.
    QString issue = tr(" - Issue tracker: {issue_url}");
    issue.replace(QStringLiteral("{issue_url}"), ISSUE_URL);
    QString email = tr(" - Email: {email}");
    email.replace(QStringLiteral("{email}"), SUPPORT_EMAIL);
    QString where = tr("{path}");
    where.replace(QStringLiteral("{path}"), dump_path);
    return QStringList {tr("A diagnostic report was generated automatically at:"),
                        QString(),
                        where,
                        QString(),
                        tr("Please send this file to support so we can investigate the issue."),
                        QString(),
                        tr("Report channels:"),
                        issue,
                        email}
        .join(u'\n');
}

void DialogDumpHandler::show_dialog(const QString &dump_path)
{
    const QString folder = QFileInfo(dump_path).absolutePath();
    Console::printLine(QStringLiteral("Showing crash dialog for dump at: ") + dump_path);
    Console::printLine(QStringLiteral("Folder URL: ") + QUrl::fromLocalFile(folder).toString());

    QMessageBox box(QMessageBox::Critical, tr("Unexpected Error"),
                    tr("The application encountered an unexpected error."), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(informativeText(dump_path));
    // A path is outside text: never read as markup.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    QPushButton *open = box.addButton(tr("Open folder"), QMessageBox::ActionRole);
    box.exec();
    if (box.clickedButton() == open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
