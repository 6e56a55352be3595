#pragma once
// A display text field whose string value is a key of the string tables: it
// shows the translation (the key itself in English or when none exists).
// QLabel::setText is not virtual: set texts with setStringValue only.

#include <QLabel>

#include <string>

namespace vx::ui {

class VXLocalizedTextField : public QLabel {
public:
    explicit VXLocalizedTextField(QWidget* parent = nullptr);

    void setStringValue(const QString& key);
    // The untranslated key last set.
    const QString& stringValueKey() const { return key_; }
    QString stringValue() const { return text(); }

    void setLocalizationComment(std::string comment) { comment_ = std::move(comment); }

private:
    QString key_;
    std::string comment_ = "LocalizedTextFieldValue";
};

}  // namespace vx::ui
