#pragma once

#include <QString>

class QWidget;

// Types text into field as a Korean user does: ASCII and line breaks on the keys, each Hangul syllable
// through the input method, first composed, then committed.
void type_korean(QWidget* field, const QString& text);
