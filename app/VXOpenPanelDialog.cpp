#include "app/VXOpenPanelDialog.h"

#include "platform/qt/QtFileNames.h"

#include <sys/stat.h>

VXOpenPanelDialog::VXOpenPanelDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
}

void VXOpenPanelDialog::accept() {
    const QStringList files = selectedFiles();
    if (files.size() == 1) {
        const std::string path = vx::QtFileNames::localPath(files.front());
        struct stat st {};
        // A folder is for the dialog to open; a missing file for it to report.
        if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            chosenPath_ = path;
            QDialog::accept();
            return;
        }
    }
    QFileDialog::accept();
}
