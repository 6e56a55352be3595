#pragma once
// A text field whose string value is a key of the string tables: it shows the
// key's translation (the key itself when there is none). QLineEdit::setText
// is not virtual, so set texts with setStringValue only.

#include <QLineEdit>

namespace vx::ui {

class VXTextField : public QLineEdit {
public:
    static constexpr const char* kComment = "LocalizedTextFieldValue";

    explicit VXTextField(QWidget* parent = nullptr);

    void setStringValue(const QString& key);
    QString stringValue() const { return text(); }
    // Localizes the text set at building time again (what loading does).
    void awakeFromNib() { setStringValue(text()); }
};

}  // namespace vx::ui
