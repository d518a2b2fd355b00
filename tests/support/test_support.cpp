#include "test_support.h"

#include "lib/modal.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>

TestEnvironment::TestEnvironment()
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("LOCALAPPDATA", dir_.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("TMPDIR", dir_.path().toLocal8Bit());
}

ModalRecorder::ModalRecorder()
{
    set_modal_handler([this](QDialog& dialog) -> int {
        ShownModal m;
        m.class_name = QString::fromLatin1(dialog.metaObject()->className());
        m.title = dialog.windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            m.text = box->text();
            for (QAbstractButton* b : box->buttons())
                m.buttons << b->text();
        }
        shown.push_back(m);
        if (answer)
            return answer(dialog);
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            if (!box->buttons().isEmpty())
                box->buttons().first()->click();
            return box->result();
        }
        dialog.accept();
        return QDialog::Accepted;
    });
}

ModalRecorder::~ModalRecorder()
{
    set_modal_handler({});
}

QStringList ModalRecorder::texts() const
{
    QStringList out;
    for (const ShownModal& m : shown)
        out << m.text;
    return out;
}

QString ModalRecorder::last_plain_text() const
{
    return shown.isEmpty() ? QString() : plain_warning_text(shown.last().text);
}

QString plain_warning_text(const QString& box_text)
{
    QString t = box_text;
    t.remove(QRegularExpression(QStringLiteral("^<div height=\"64\"><br />")));
    t.remove(QRegularExpression(QStringLiteral("</div>$")));
    t.remove(QRegularExpression(QStringLiteral("(&nbsp;)+$")));
    return t;
}

QString test_data_path(const QString& name)
{
    return qEnvironmentVariable("TEVANO_TEST_DATA") + QLatin1Char('/') + name;
}
