#include "app/VXOpenPanelDialog.h"

#include "platform/qt/QtFileNames.h"
#include "platform/qt/QtLocalization.h"

#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

constexpr int kBytesRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// A folder's path as the panel keeps it: absolute, without "." and ".."
// steps or a slash at the end, so that Up goes to the folder above the one
// listed. ".." is taken by name, as a shell's cd takes it.
std::string cleanFolder(const std::string& path) {
    if (path.empty()) return "/";
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.is_relative()) p = std::filesystem::absolute(p, ec);
    std::string clean = p.lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    return clean.empty() ? std::string("/") : clean;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

VXOpenPanelDialog::VXOpenPanelDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("VXOpenPanelDialog");
    setWindowTitle(vx::localized("Open"));
    auto* column = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* up = new QToolButton(this);
    up->setObjectName("upButton");
    up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    up->setToolTip(vx::localized("Enclosing Folder"));
    connect(up, &QToolButton::clicked, this, &VXOpenPanelDialog::goUp);
    // As in the desktop's other file dialogs; a text field keeps Backspace for its text.
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this), &QShortcut::activated, this,
            &VXOpenPanelDialog::goUp);
    connect(new QShortcut(QKeySequence(Qt::Key_Backspace), this), &QShortcut::activated, this,
            &VXOpenPanelDialog::goUp);
    top->addWidget(up);
    folderField_ = new QLineEdit(this);
    folderField_->setObjectName("folderField");
    connect(folderField_, &QLineEdit::returnPressed, this, [this] {
        const std::string path = vx::QtFileNames::localPath(folderField_->text());
        if (isFolder(path))
            navigate(path);
        else
            problem_->setText(vx::localized("There is no folder named %1.").arg(folderField_->text()));
    });
    top->addWidget(folderField_, 1);
    column->addLayout(top);

    list_ = new QTreeWidget(this);
    list_->setObjectName("listing");
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({vx::localized("Name"), vx::localized("Size"), vx::localized("Date Modified")});
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Size and date are measured once per listing (reload): sections that
    // measure their contents on every change of the model lose the view's
    // repaint when the listing is replaced, leaving rows of the previous
    // folder on screen.
    list_->header()->setSectionResizeMode(1, QHeaderView::Interactive);
    list_->header()->setSectionResizeMode(2, QHeaderView::Interactive);
    list_->header()->setStretchLastSection(false);
    // A row made current, or clicked again after a name was typed, is the choice.
    connect(list_, &QTreeWidget::currentItemChanged, this, &VXOpenPanelDialog::nameRow);
    connect(list_, &QTreeWidget::itemClicked, this, &VXOpenPanelDialog::nameRow);
    connect(list_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        if (item->data(0, kFolderRole).toBool())
            enter(item);
        else
            accept();
    });
    column->addWidget(list_, 1);

    problem_ = new QLabel(this);
    problem_->setObjectName("problem");
    column->addWidget(problem_);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(vx::localized("File name:"), this));
    nameField_ = new QLineEdit(this);
    nameField_->setObjectName("nameField");
    bottom->addWidget(nameField_, 1);
    filterLabel_ = new QLabel(this);
    bottom->addWidget(filterLabel_);
    auto* cancel = new QPushButton(vx::localized("Cancel"), this);
    auto* open = new QPushButton(vx::localized("Open"), this);
    open->setObjectName("openButton");
    open->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(open, &QPushButton::clicked, this, [this] { accept(); });
    bottom->addWidget(cancel);
    bottom->addWidget(open);
    column->addLayout(bottom);

    resize(760, 480);
    // The home folder until another is named; read once the panel shows.
    directory_ = vx::QtFileNames::localPath(QDir::homePath());
    folderField_->setText(vx::QtFileNames::displayName(directory_));
}

void VXOpenPanelDialog::showEvent(QShowEvent* event) {
    if (!listedOnce_) reload();
    QDialog::showEvent(event);
}

void VXOpenPanelDialog::setNameFilter(const QString& filter) {
    patterns_.clear();
    const auto open = filter.indexOf('('), close = filter.lastIndexOf(')');
    const QString list = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    for (const QString& pattern : list.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        patterns_.push_back(pattern.toStdString());
    filterLabel_->setText(open > 0 ? filter.left(open).trimmed() : QString());
    if (listedOnce_) reload();
}

QString VXOpenPanelDialog::nameFilter(const QString& description, const std::vector<std::string>& extensions) {
    // The listing matches patterns in any case.
    QStringList patterns;
    for (const auto& e : extensions) patterns << QString("*.%1").arg(QString::fromStdString(e));
    return description + " (" + patterns.join(' ') + ")";
}

void VXOpenPanelDialog::setDirectory(const QString& path) { setDirectory(vx::QtFileNames::localPath(path)); }

void VXOpenPanelDialog::setDirectory(const std::string& path) {
    directory_ = cleanFolder(path);
    folderField_->setText(vx::QtFileNames::displayName(directory_));
    reload();
}

void VXOpenPanelDialog::selectFile(const QString& name) {
    nameField_->setText(name);
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->text(0) == name) list_->setCurrentItem(list_->topLevelItem(i));
}

QStringList VXOpenPanelDialog::listedNames() const {
    QStringList names;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) names << list_->topLevelItem(i)->text(0);
    return names;
}

bool VXOpenPanelDialog::listed(const Entry& entry) const {
    if (entry.name.empty() || entry.name[0] == '.') return false;
    if (entry.folder || patterns_.empty()) return true;
    return std::any_of(patterns_.begin(), patterns_.end(), [&](const std::string& pattern) {
        return ::fnmatch(pattern.c_str(), entry.name.c_str(), FNM_CASEFOLD) == 0;
    });
}

void VXOpenPanelDialog::reload() {
    listedOnce_ = true;
    list_->clear();
    problem_->clear();
    std::vector<Entry> entries;
    if (DIR* dir = ::opendir(directory_.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            Entry entry{e->d_name};
            struct stat st {};
            if (::stat(joined(directory_, entry.name).c_str(), &st) == 0)
                entry = {entry.name, S_ISDIR(st.st_mode), true, qint64(st.st_size), qint64(st.st_mtim.tv_sec)};
            if (listed(entry)) entries.push_back(std::move(entry));
        }
        ::closedir(dir);
    } else {
        problem_->setText(
            vx::localized("The folder cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    // Folders first, then files, each in the order a person reads the names.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> shown;
    shown.reserve(entries.size());
    for (const Entry& entry : entries) shown.push_back(vx::QtFileNames::displayName(entry.name));
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (entries[a].folder != entries[b].folder) return entries[a].folder;
        const int byName = collator.compare(shown[a], shown[b]);
        return byName != 0 ? byName < 0 : entries[a].name < entries[b].name;
    });
    QFileIconProvider icons;
    const QLocale locale;
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(order.size()));
    for (const std::size_t i : order) {
        const Entry& entry = entries[i];
        auto* item = new QTreeWidgetItem;
        item->setText(0, shown[i]);
        item->setIcon(0, icons.icon(entry.folder ? QFileIconProvider::Folder : QFileIconProvider::File));
        item->setData(0, kBytesRole, QByteArray(entry.name.data(), qsizetype(entry.name.size())));
        item->setData(0, kFolderRole, entry.folder);
        if (entry.known) {
            if (!entry.folder)
                item->setText(1, entry.size == 1     ? vx::localized("1 byte")
                                 : entry.size < 1024 ? vx::localized("%1 bytes").arg(entry.size)
                                                     : locale.formattedDataSize(entry.size));
            item->setText(2, locale.toString(QDateTime::fromSecsSinceEpoch(entry.modified), QLocale::ShortFormat));
        }
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    list_->addTopLevelItems(items);
    list_->resizeColumnToContents(1);
    list_->resizeColumnToContents(2);
    // The listing is replaced whole, so all of it is painted again.
    list_->viewport()->update();
}

void VXOpenPanelDialog::nameRow(const QTreeWidgetItem* item) {
    if (!item) return;
    // A folder row leaves the name field empty, so that Open enters the
    // folder instead of opening a file named before it.
    if (item->data(0, kFolderRole).toBool())
        nameField_->clear();
    else
        nameField_->setText(item->text(0));
}

void VXOpenPanelDialog::enter(const QTreeWidgetItem* item) {
    const QByteArray name = item->data(0, kBytesRole).toByteArray();
    navigate(joined(directory_, name.toStdString()));
}

void VXOpenPanelDialog::goUp() {
    std::string parent = directory_;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const auto slash = parent.rfind('/');
    if (slash == std::string::npos || parent == "/") return;
    navigate(slash == 0 ? std::string("/") : parent.substr(0, slash));
}

void VXOpenPanelDialog::navigate(const std::string& folder) {
    // A name chosen in the folder left behind names nothing here.
    nameField_->clear();
    setDirectory(folder);
}

void VXOpenPanelDialog::keyPressEvent(QKeyEvent* event) {
    // Return in the folder field or the listing has done its work there (a
    // folder entered, a file taken); it must not also press Open, which
    // would open whatever the name field still holds.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focused = focusWidget();
    if (isReturn && focused && (focused == folderField_ || focused == list_ || list_->isAncestorOf(focused))) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

std::string VXOpenPanelDialog::pathOfTyped(const QString& typed) const {
    if (typed.startsWith('/')) return vx::QtFileNames::localPath(typed);
    // Beside the listed folder, whose own bytes are known; a name typed as
    // Qt shows it (U+FFFD for a byte that is not UTF-8) is found again.
    const std::string asTyped = joined(directory_, QFile::encodeName(typed).toStdString());
    struct stat st {};
    if (::stat(asTyped.c_str(), &st) == 0) return asTyped;
    return vx::QtFileNames::localPath(vx::QtFileNames::displayName(directory_) + "/" + typed);
}

void VXOpenPanelDialog::accept() {
    const QString typed = nameField_->text();
    QTreeWidgetItem* current = list_->currentItem();
    std::string path;
    if (current && (typed.isEmpty() || current->text(0) == typed))
        path = joined(directory_, current->data(0, kBytesRole).toByteArray().toStdString());
    else if (!typed.isEmpty())
        path = pathOfTyped(typed);
    if (path.empty()) return;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        problem_->setText(vx::localized("There is no file named %1.")
                              .arg(typed.isEmpty() ? vx::QtFileNames::displayName(path) : typed));
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        navigate(path);
        return;
    }
    // A name typed with "." or ".." steps names the file by its clean path,
    // which the recent list and the next panel's folder then keep.
    const std::filesystem::path chosen(path);
    chosenPath_ = joined(cleanFolder(chosen.parent_path().string()), chosen.filename().string());
    QDialog::accept();
}
