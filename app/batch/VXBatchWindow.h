#pragma once
// The batch window: the files to process, the output folder, format and
// colour space, the noise-reduction settings panel, and the run with its
// progress and a result per file (the written file, or the reason a file
// failed). Files are processed one per turn of the main queue, each in a
// layer stack of its own (BatchCommand::processFile), so the window stays
// responsive and a run can be stopped between files. While it runs the
// layer coordinator posts no notifications, and the open document records
// no undo steps from the batch's stacks.

#include "platform/Value.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class VXBatchImageProcessor;
class VXBatchSettingsController;

class VXBatchWindow : public QWidget {
public:
    enum class FileState { Waiting, Written, Failed };
    struct FileResult {
        std::string source;
        FileState state = FileState::Waiting;
        std::string output;  // the written file
        std::string reason;  // why it failed
    };

    explicit VXBatchWindow(QWidget* parent = nullptr);
    ~VXBatchWindow() override;

    void addFiles(const std::vector<std::string>& paths);
    // Opened again after a run: the list of that run and its counts go, so a
    // new batch starts from an empty list (the output choices stay).
    void beginNewBatchIfFinished();
    void setOutputFolder(const std::string& folder);
    // "public.jpeg", "public.png", "public.tiff", or "" for the source's own.
    void setOutputType(const std::string& typeIdentifier);
    void setColorSpace(int colorSpace);
    VXBatchSettingsController* settingsController() const { return settings_; }

    void start();
    void stop();
    bool isRunning() const { return running_; }
    const std::vector<FileResult>& results() const { return results_; }
    // Called when a run ends (finished or stopped).
    void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void processNext();
    void finishRun();
    void showResult(std::size_t index);
    void updateControls();

    std::vector<FileResult> results_;
    std::unique_ptr<VXBatchImageProcessor> processor_;
    std::function<void()> completion_;
    std::size_t next_ = 0;
    bool running_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    QTreeWidget* list_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QComboBox* format_ = nullptr;
    QComboBox* colorSpace_ = nullptr;
    VXBatchSettingsController* settings_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* add_ = nullptr;
};
