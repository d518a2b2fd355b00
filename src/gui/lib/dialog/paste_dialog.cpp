/*
 * Shows a multi-line field for pasted text above an accept and reject row. The text is neither
 * parsed nor checked here; get_pasted_text returns the field's contents as they stand, and it can
 * be read after the dialog has closed, as long as the object exists.
 */
#include "lib/dialog/paste_dialog.h"

#include "config/kor.h"
#include "lib/dialog/dialog_buttons.h"

#include <QLabel>
#include <QVBoxLayout>

PasteDialog::PasteDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("paste_dialog"));
    setWindowTitle(QStringLiteral("Tevano 엑셀 붙여넣기"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(400, 300);

    auto* label = new QLabel(QStringLiteral("엑셀에서 복사한 내용을 붙여넣으세요 <span style='color:blue'>(이름 + "
                                            "전화번호 또는 전화번호)</span>"),
                             this);
    label->setTextFormat(Qt::RichText);
    text_edit = new KoreanPlainTextEdit(this);
    text_edit->setObjectName(QStringLiteral("paste_edit"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(text_edit);
    layout->addLayout(accept_reject_row(this, QStringLiteral("적용하기"), QStringLiteral("취소")));
}

QString PasteDialog::get_pasted_text() const
{
    return text_edit->toPlainText();
}
