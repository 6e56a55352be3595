#pragma once
// The character a key produces on an ASCII-capable layout, without modifiers:
// what menu shortcuts and the slider's step keys compare with. Qt gives the
// text of the active layout; when that is not ASCII (a Cyrillic or Greek
// layout) the Qt key code of the Latin key is used instead.

#include <QString>

#include <optional>

class QKeyEvent;

namespace vx::ui {

class KeyEquivalent {
public:
    // One character, or nothing when the key has none.
    static std::optional<QString> keyEquivalent(const QKeyEvent& event);
    static std::optional<QString> keyEquivalent(int qtKey, const QString& text);
};

}  // namespace vx::ui
