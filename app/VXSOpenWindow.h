#pragma once
// The custom open window shown at launch when there is no photograph to
// reopen: a drop area for a photograph or project, "Open Image..." for the
// open panel, and the recent files. Its answer is a path (dropped or picked
// from the list), a request for the open panel (no path, not cancelled), or
// cancelled (closed).

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QListWidget;
class QMimeData;

class VXSOpenWindow : public QDialog {
public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 440;

    explicit VXSOpenWindow(std::vector<std::string> recentFiles, QWidget* parent = nullptr);

    const std::optional<std::string>& chosenPath() const { return chosenPath_; }
    bool wasCanceled() const { return canceled_; }

    // What a button or a drop does (tests and the gallery call them directly).
    void choosePath(const std::string& path);
    // A drop: the first local file it carries is chosen; false when it carries
    // none. A drop event chooses the same file on a later turn of the event loop.
    bool dropData(const QMimeData& data);
    void requestOpenPanel();
    // Closing the window (its close button, Escape, or the program) cancels.
    void reject() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::optional<std::string> chosenPath_;
    // Until a choice is made: a window ended any other way (the quitting
    // event loop ends it at once) asked for nothing.
    bool canceled_ = true;
    QListWidget* recent_ = nullptr;
    bool dropPending_ = false;
};
