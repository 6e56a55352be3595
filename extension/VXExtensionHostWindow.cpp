#include "extension/VXExtensionHostWindow.h"

#include "platform/qt/QtLocalization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VXExtensionHostWindow::VXExtensionHostWindow(QWidget* extensionView, const QString& photoName) {
    setObjectName("ExtensionHostWindow");
    setWindowTitle(photoName + " - Quenara");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(extensionView, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName("hostBar");
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, QColor(236, 236, 236));
    p.setColor(QPalette::WindowText, QColor(40, 40, 40));
    bar->setPalette(p);
    bar->setFixedHeight(44);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 0);
    status_ = new QLabel(photoName, bar);
    row->addWidget(status_, 1);
    cancel_ = new QPushButton(vx::localized("Cancel"), bar);
    done_ = new QPushButton(vx::localized("Done"), bar);
    done_->setDefault(true);
    row->addWidget(cancel_);
    row->addWidget(done_);
    column->addWidget(bar);
    connect(done_, &QPushButton::clicked, this, [this] {
        if (onDone) onDone();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel) onCancel();
    });
    resize(1280, 840);
}

void VXExtensionHostWindow::setFinishing(bool finishing) {
    done_->setEnabled(!finishing);
    cancel_->setEnabled(!finishing);
    if (finishing) status_->setText(vx::localized("Saving the edited photo..."));
}
