#pragma once
// What a save panel is asked and what it answers, apart from how it is shown
// (VXDialogService::beginSavePanelSheet shows it): the folder, the proposed
// name, the one allowed file type (which sets the extension the chosen name
// gets), an accessory view below the file list, and on OK the chosen file.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class VXSavePanel {
public:
    const std::optional<std::string>& directoryURL() const { return directoryURL_; }
    void setDirectoryURL(std::optional<std::string> directory) { directoryURL_ = std::move(directory); }
    const std::string& nameFieldStringValue() const { return nameFieldStringValue_; }
    void setNameFieldStringValue(std::string name) { nameFieldStringValue_ = std::move(name); }

    // Type identifiers ("public.tiff"); the first gives the extension.
    const std::vector<std::string>& allowedFileTypes() const { return allowedFileTypes_; }
    void setAllowedFileTypes(std::vector<std::string> types);
    // The extension of the first allowed type, without the dot; empty when none.
    std::string requiredExtension() const;
    // Called after every change of the allowed types (the panel on screen follows).
    void setAllowedFileTypesObserver(std::function<void()> observer) { observer_ = std::move(observer); }

    QWidget* accessoryView() const { return accessoryView_; }
    void setAccessoryView(QWidget* view) { accessoryView_ = view; }
    bool canSelectHiddenExtension() const { return canSelectHiddenExtension_; }
    void setCanSelectHiddenExtension(bool can) { canSelectHiddenExtension_ = can; }

    // Sets the answer from the name the user typed in a folder: the required
    // extension is appended unless the name already ends with it (any case).
    void chooseFile(const std::string& directory, const std::string& name);
    // The chosen file and its folder, once answered OK.
    const std::optional<std::string>& URL() const { return url_; }

private:
    std::optional<std::string> directoryURL_;
    std::string nameFieldStringValue_;
    std::vector<std::string> allowedFileTypes_;
    std::function<void()> observer_;
    QPointer<QWidget> accessoryView_;
    bool canSelectHiddenExtension_ = false;
    std::optional<std::string> url_;
};
