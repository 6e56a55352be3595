#pragma once
// The open panel's dialog: one existing file chosen from a folder listing.
// A Linux file name is bytes and need not be UTF-8; Qt's own file dialog
// leaves such a name out of its listings. This one reads each folder itself,
// keeps every entry's bytes, and shows a name as Qt decodes it (U+FFFD for
// each byte that is not UTF-8), so every file and folder is listed and opens.
// A name typed or pasted as Qt shows it is found again (QtFileNames).

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QKeyEvent;
class QLabel;
class QShowEvent;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class VXOpenPanelDialog final : public QDialog {
public:
    explicit VXOpenPanelDialog(QWidget* parent = nullptr);

    // "Description (*.jpg *.png)": the files listed are those matching one of
    // the patterns (case aside); folders are always listed.
    void setNameFilter(const QString& filter);
    // The filter listing files with one of the extensions (no dot, any case).
    static QString nameFilter(const QString& description, const std::vector<std::string>& extensions);
    // The folder listed, as bytes (a folder that cannot be read lists nothing
    // and says so). Kept absolute and without "." or ".." steps.
    void setDirectory(const std::string& path);
    void setDirectory(const QString& path);
    const std::string& directory() const { return directory_; }
    // The name in the file name field, as a user would type it.
    void selectFile(const QString& name);

    // What the listing shows, for a look at the panel: each entry's name as shown.
    QStringList listedNames() const;
    QTreeWidget* listing() const { return list_; }

    // The chosen file's path as bytes, once the dialog was accepted.
    const std::optional<std::string>& chosenPath() const { return chosenPath_; }

    // Open: a name typed or the current row; a folder is entered, a file is
    // taken, a missing one is said below the listing.
    void accept() override;

private:
    struct Entry {
        std::string name;  // bytes
        bool folder = false;
        bool known = false;  // whether size and modified come from the file
        qint64 size = 0, modified = 0;
    };
    void reload();
    void showEvent(QShowEvent* event) override;
    bool listed(const Entry& entry) const;
    // The name field follows the row chosen: a file's name, or empty for a folder.
    void nameRow(const QTreeWidgetItem* item);
    void enter(const QTreeWidgetItem* item);
    void goUp();
    // A folder a person went to: listed, with nothing chosen in it yet.
    void navigate(const std::string& folder);
    void keyPressEvent(QKeyEvent* event) override;
    std::string pathOfTyped(const QString& typed) const;

    std::string directory_;
    bool listedOnce_ = false;  // the folder is read when the panel shows, unless it was read already
    std::vector<std::string> patterns_;
    std::optional<std::string> chosenPath_;
    QLineEdit* folderField_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLabel* filterLabel_ = nullptr;
    QLabel* problem_ = nullptr;
};
