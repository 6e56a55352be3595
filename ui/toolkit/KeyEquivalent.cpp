/*
 * Reduces a key event to one comparable character, trying the event's text first and the Qt key
 * code second.
 */
#include "ui/toolkit/KeyEquivalent.h"

#include <QKeyEvent>

namespace vx::ui {

std::optional<QString> KeyEquivalent::keyEquivalent(const QKeyEvent& event) {
    return keyEquivalent(event.key(), event.text());
}

std::optional<QString> KeyEquivalent::keyEquivalent(int qtKey, const QString& text) {
    if (!text.isEmpty()) {
        const QChar c = text.front();
        // Only letters change here: "A" becomes "a", while "!" stays "!".
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) return QString(c.toLower());
        if (c.unicode() == '\r' || c.unicode() == '\t' || c.unicode() == 0x1b || c.unicode() == 0x08)
            return QString(c);
    }
    // Letters and digits of the Latin key under a non-Latin layout; no modifiers, so lower case.
    if (qtKey >= 0x20 && qtKey < 0x7f) return QString(QChar(qtKey).toLower());
    // Reached when neither the text nor an ASCII key code gave an answer; both Return and Enter
    // become '\r', so they compare equal.
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QString(QChar('\r'));
    case Qt::Key_Tab: return QString(QChar('\t'));
    case Qt::Key_Escape: return QString(QChar(0x1b));
    case Qt::Key_Backspace: return QString(QChar(0x7f));
    default: return std::nullopt;
    }
}

}  // namespace vx::ui
