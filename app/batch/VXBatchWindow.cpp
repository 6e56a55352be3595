/*
 * Runs a list of files through BatchCommand one at a time and shows the outcome of each. start()
 * checks the output folder, resets the results and queues the first processNext(), which handles
 * one entry and queues the next turn. finishRun() ends the run, whether the files ran out, the
 * user stopped it or the window goes away. results_ and the rows of list_ share one order, so one
 * index serves both, and running_ decides which controls can be used.
 */
#include "app/batch/VXBatchWindow.h"

#include "app/batch/BatchCommand.h"
#include "app/batch/BatchOptions.h"
#include "app/batch/VXBatchImageProcessor.h"
#include "app/batch/VXBatchSettingsController.h"
#include "app/window/VXShellStyle.h"
#include "engine/VXLayerCoordinator.h"
#include "platform/DispatchQueue.h"
#include "platform/TypeIdentifiers.h"
#include "platform/qt/QtLocalization.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

VXBatchWindow::VXBatchWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("VXBatchWindow");
    setWindowTitle(vx::localized("Batch Processing"));
    resize(760, 520);
    VXShellStyle::applyDarkPalette(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);

    list_ = new QTreeWidget(this);
    list_->setObjectName("batchFileList");
    list_->setColumnCount(2);
    list_->setHeaderLabels({vx::localized("File"), vx::localized("Result")});
    list_->setRootIsDecorated(false);
    list_->setAlternatingRowColors(true);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(0, 260);
    column->addWidget(list_, 1);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(24);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* folderRow = new QHBoxLayout;
    folder_ = new QLineEdit(this);
    folder_->setObjectName("batchOutputFolder");
    folder_->setPlaceholderText(vx::localized("Choose a folder for the results"));
    auto* choose = new QPushButton(vx::localized("Choose..."), this);
    connect(choose, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, vx::localized("Output Folder"), folder_->text());
        // A cancelled dialog answers an empty string, and the folder already entered is kept.
        if (!folder.isEmpty()) folder_->setText(folder);
    });
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(choose);
    form->addRow(vx::localized("Save to:"), folderRow);
    format_ = new QComboBox(this);
    format_->setObjectName("batchFormat");
    // The item data, not the label, is what processNext reads. Empty data leaves the type in
    // BatchOptions unset.
    format_->addItem(vx::localized("Same as original"), QString());
    format_->addItem("JPEG", "public.jpeg");
    format_->addItem("PNG", "public.png");
    format_->addItem("TIFF", "public.tiff");
    form->addRow(vx::localized("Format:"), format_);
    colorSpace_ = new QComboBox(this);
    colorSpace_->setObjectName("batchColorSpace");
    colorSpace_->addItems({"sRGB", "Adobe RGB", "ProPhoto RGB"});
    form->addRow(vx::localized("Color space:"), colorSpace_);
    form->setVerticalSpacing(10);
    auto* formColumn = new QVBoxLayout;
    formColumn->addLayout(form);
    formColumn->addStretch(1);
    middle->addLayout(formColumn, 3);
    settings_ = new VXBatchSettingsController(this);
    middle->addWidget(settings_, 2, Qt::AlignTop);
    column->addLayout(middle);

    progress_ = new QProgressBar(this);
    progress_->setObjectName("batchProgress");
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    column->addWidget(progress_);

    auto* bottom = new QHBoxLayout;
    add_ = new QPushButton(vx::localized("Add Files..."), this);
    add_->setObjectName("batchAddFiles");
    connect(add_, &QPushButton::clicked, this, [this] {
        const QStringList files = QFileDialog::getOpenFileNames(this, vx::localized("Add Files"));
        std::vector<std::string> paths;
        for (const QString& f : files) paths.push_back(f.toStdString());
        addFiles(paths);
    });
    summary_ = new QLabel(this);
    summary_->setObjectName("batchSummary");
    start_ = new QPushButton(vx::localized("Start"), this);
    start_->setObjectName("batchStart");
    VXShellStyle::makeAccentButton(start_);
    connect(start_, &QPushButton::clicked, this, [this] { running_ ? stop() : start(); });
    bottom->addWidget(add_);
    bottom->addWidget(summary_, 1);
    bottom->addWidget(start_);
    column->addLayout(bottom);
    updateControls();
}

VXBatchWindow::~VXBatchWindow() {
    *alive_ = false;
    // alive_ is false by now, so finishRun leaves the controls alone but still turns notifications
    // back on and calls the completion. The completion can therefore run while the window is being
    // destroyed.
    if (running_) finishRun();
}

void VXBatchWindow::addFiles(const std::vector<std::string>& paths) {
    // The list must not grow during a run: processNext holds a reference into results_ while it
    // works, and push_back could move the elements.
    if (running_) return;
    std::set<std::string> known;
    for (const auto& r : results_) known.insert(r.source);
    for (const auto& path : paths) {
        // Paths are compared as plain strings, within this call as well as with the list: a.jpg
        // given twice makes one row, but ./a.jpg beside it makes a second.
        if (!known.insert(path).second) continue;
        results_.push_back({path, FileState::Waiting, {}, {}});
        // The new item becomes the last row, as its result is the last element, which keeps the
        // shared index right.
        auto* item = new QTreeWidgetItem(list_, {QString::fromStdString(fs::path(path).filename().string()), QString()});
        item->setToolTip(0, QString::fromStdString(path));
    }
    updateControls();
}

void VXBatchWindow::beginNewBatchIfFinished() {
    if (running_) return;
    const bool ran = std::any_of(results_.begin(), results_.end(), [](const FileResult& r) {
        return r.state != FileState::Waiting;
    });
    // A list whose files are all still waiting is kept, since nothing of it has been processed. A
    // single written or failed entry is enough to clear the whole list.
    if (!ran) return;
    results_.clear();
    list_->clear();
    updateControls();
}

void VXBatchWindow::setOutputFolder(const std::string& folder) { folder_->setText(QString::fromStdString(folder)); }

void VXBatchWindow::setOutputType(const std::string& type) {
    // findData answers -1 for a type that is not offered, and row 0, the source's own format, is
    // chosen instead.
    const int index = format_->findData(QString::fromStdString(type));
    format_->setCurrentIndex(index < 0 ? 0 : index);
}

void VXBatchWindow::setColorSpace(int colorSpace) { colorSpace_->setCurrentIndex(colorSpace); }

void VXBatchWindow::updateControls() {
    start_->setText(running_ ? vx::localized("Stop") : vx::localized("Start"));
    start_->setEnabled(running_ || !results_.empty());
    add_->setEnabled(!running_);
    folder_->setEnabled(!running_);
    format_->setEnabled(!running_);
    colorSpace_->setEnabled(!running_);
    settings_->setEnabled(!running_);
    // The maximum is at least 1 because Qt shows a bar with the range 0 to 0 as a busy indicator.
    progress_->setRange(0, int(std::max<std::size_t>(results_.size(), 1)));
    std::size_t written = 0, failed = 0;
    for (const auto& r : results_) {
        written += r.state == FileState::Written;
        failed += r.state == FileState::Failed;
    }
    // Failed files count as done, so the bar fills even when some fail. With 10 files, 7 written
    // and 2 failed, it stands at 9 and the label reads "7 of 10 written, 2 failed".
    progress_->setValue(int(written + failed));
    summary_->setText(results_.empty() ? vx::localized("Add the photos to process.")
                                       : QString("%1 of %2 written").arg(written).arg(results_.size()) +
                                             (failed ? QString(", %1 failed").arg(failed) : QString()));
}

void VXBatchWindow::showResult(std::size_t index) {
    QTreeWidgetItem* item = list_->topLevelItem(int(index));
    const FileResult& r = results_[index];
    switch (r.state) {
    // The colour can stay as it was: the text is empty, and the other two states set their own.
    case FileState::Waiting: item->setText(1, QString()); break;
    case FileState::Written:
        item->setText(1, QString::fromStdString(fs::path(r.output).filename().string()));
        item->setForeground(1, QColor(150, 210, 150));
        break;
    case FileState::Failed:
        item->setText(1, QString::fromStdString(r.reason));
        item->setForeground(1, QColor(240, 130, 110));
        break;
    }
    item->setToolTip(1, item->text(1));
}

void VXBatchWindow::start() {
    if (running_ || results_.empty()) return;
    const std::string folder = folder_->text().trimmed().toStdString();
    std::error_code ec;
    // The result of create_directories is dropped on purpose, as it is also false for a folder
    // that already exists; is_directory decides. The overloads taking ec report errors without
    // throwing.
    if (folder.empty() || (fs::create_directories(folder, ec), !fs::is_directory(folder, ec))) {
        summary_->setText(vx::localized("The output folder cannot be used."));
        return;
    }
    // Every entry goes back to Waiting, so a second start takes the whole list again and not just
    // the files that failed.
    for (std::size_t i = 0; i < results_.size(); ++i) {
        results_[i].state = FileState::Waiting;
        results_[i].output.clear();
        results_[i].reason.clear();
        showResult(i);
    }
    running_ = true;
    next_ = 0;
    // Nothing the batch renders reaches the panels of the main window. (The
    // processor keeps its preset activations out of the document's undo.)
    VXLayerCoordinator::setShouldPostNotifications(false);
    processor_ = std::make_unique<VXBatchImageProcessor>();
    updateControls();
    // Each file is rendered on this thread: the emptied list and the new
    // counts are drawn now, before the first file holds the window up.
    if (isVisible()) repaint();
    // The window owns alive_, so this weak pointer expires with it, and a turn still in the queue
    // then leaves the destroyed window alone.
    std::weak_ptr<bool> alive = alive_;
    vx::DispatchQueue::main()->async([this, alive] {
        if (!alive.expired()) processNext();
    });
}

void VXBatchWindow::stop() {
    if (running_) finishRun();
}

void VXBatchWindow::processNext() {
    // A turn queued before stop() can arrive after it. With running_ false it ends here and queues
    // no other.
    if (!running_) return;
    if (next_ >= results_.size()) {
        finishRun();
        return;
    }
    // next_ moves on before the file is handled, so a file that fails is not tried again in this
    // run.
    const std::size_t index = next_++;
    FileResult& r = results_[index];
    BatchOptions options;
    const QString chosen = format_->currentData().toString();
    if (!chosen.isEmpty()) options.typeIdentifier = chosen.toStdString();
    const std::string type = BatchCommand::outputTypeFor(r.source, options);
    // Only the last extension is replaced: trip.v2.png keeps the stem trip.v2. A type without a
    // known extension gets "tiff".
    const fs::path target = fs::path(folder_->text().trimmed().toStdString()) /
                            (fs::path(r.source).stem().string() + "." +
                             vx::TypeIdentifiers::preferredExtension(type).value_or("tiff"));
    // Every source of the run counts, not only this one: a.png's JPEG result
    // must not replace a.jpg listed beside it. The window has no way to ask
    // for replacing, so an existing file is always kept.
    std::vector<std::string> sources;
    // Rebuilt on each turn from results_, which start() has reset, so it holds just the files this
    // run has written so far.
    std::set<std::string> written;
    for (const auto& other : results_) {
        sources.push_back(other.source);
        if (other.state == FileState::Written) written.insert(BatchCommand::writtenKey(other.output));
    }
    const auto refusal = BatchCommand::refusalFor(target.string(), sources, written, false);
    // A refusal is turned into an error status without calling processFile, so refused and failed
    // files share the branch below and both show their reason in the list.
    vx::Status status = refusal ? vx::Status(vx::Error(vx::kVXErrorDomain, vx::kErrorWriteFailed, *refusal))
                                : BatchCommand::processFile(*processor_, r.source, type, target.string(),
                                                            colorSpace_->currentIndex(), settings_->batchSettings());
    if (status) {
        r.state = FileState::Written;
        r.output = target.string();
    } else {
        r.state = FileState::Failed;
        r.reason = status.error().localizedDescription();
    }
    showResult(index);
    updateControls();
    if (isVisible()) repaint();
    std::weak_ptr<bool> alive = alive_;
    // The last file queues a turn too, which finds next_ at the end and finishes the run: three
    // files take four calls.
    vx::DispatchQueue::main()->async([this, alive] {
        if (!alive.expired()) processNext();
    });
}

// Entries not yet reached stay Waiting when a run is stopped early. running_ falls first, so
// updateControls unlocks the inputs.
void VXBatchWindow::finishRun() {
    running_ = false;
    processor_.reset();
    VXLayerCoordinator::setShouldPostNotifications(true);
    if (*alive_) updateControls();
    // Called last, with the run fully put away, so the completion may call start() again.
    if (completion_) completion_();
}

void VXBatchWindow::closeEvent(QCloseEvent* event) {
    // Closing a widget by default only hides it, so without this the queued turns would go on
    // working through the list.
    stop();
    QWidget::closeEvent(event);
}
