#include "lib/dialog/char_picker_dialog.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Row by row, ten to a row. Four symbols stand twice on purpose (⇔, ∇, ∴, ∵); the first of row 5 is the
// angstrom sign, not the letter Å.
const char16_t kChars[] = u"★☆●○■□▲△▼▽"
                          u"◆◇♠♣♥♦♬♪※〒"
                          u"†‡↔↕→←↑↓〓♩"
                          u"☞☜☛☚☀☁☎☏⌒⇔"
                          u"\u212B㎜㎝㎞㎡㏄㎍㎎㎏㏊"
                          u"㈜№㉿㏇℡™©®∑∏"
                          u"∞∴∵∫∬√∇≠≈≡"
                          u"≤≥⊂⊃⊆⊇∪∩∈∋"
                          u"∅∀∃∠⊥∥∧∨¬⇒"
                          u"⇔∂∇≪≫∝∵∴⊿∟";
constexpr int kColumns = 10;
} // namespace

SpecialCharDialog::SpecialCharDialog(QPlainTextEdit* editor, QWidget* parent) : QDialog(parent), editor(editor)
{
    setObjectName(QStringLiteral("special_char_dialog"));
    setWindowTitle(QStringLiteral("Tevano 특수문자 입력"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(400, 400);

    for (const char16_t* c = kChars; *c; ++c)
        special_chars << QString(QChar(*c));

    auto* grid = new QGridLayout(this);
    grid->setSpacing(5);
    for (int i = 0; i < special_chars.size(); ++i) {
        const QString ch = special_chars.at(i);
        auto* button = new QPushButton(ch, this);
        button->setFixedSize(30, 30);
        button->setCursor(Qt::PointingHandCursor);
        button->setProperty("role", QStringLiteral("char_button"));
        connect(button, &QPushButton::clicked, this, [this, ch] { insert_char(ch); });
        grid->addWidget(button, i / kColumns, i % kColumns);
    }
}

void SpecialCharDialog::insert_char(const QString& ch)
{
    // Closed first: what the insertion may bring up (the unsendable-character warning) stands alone.
    accept();
    if (editor)
        editor->insertPlainText(ch);
}
