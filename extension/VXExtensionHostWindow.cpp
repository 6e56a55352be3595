/*
 * Stacks the extension's view over a button bar and turns clicks and attempts to close the window
 * into the owner's onDone and onCancel callbacks. The owner answers through the two setters, whose
 * flags govern the Done button and whether a close goes through.
 */
#include "extension/VXExtensionHostWindow.h"

#include "platform/qt/QtLocalization.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VXExtensionHostWindow::VXExtensionHostWindow(QWidget* extensionView, const QString& photoName)
    : extensionView_(extensionView) {
    setObjectName("ExtensionHostWindow");
    setWindowTitle(photoName + " - Quenara");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(extensionView, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName("hostBar");
    // Without this a plain child widget would not paint the Window colour set below.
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
    done_->setEnabled(false);
    row->addWidget(cancel_);
    row->addWidget(done_);
    column->addWidget(bar);
    connect(done_, &QPushButton::clicked, this, [this] {
        if (onDone) onDone();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel) onCancel();
    });
    // The view gets 840 - 44 = 796 pixels of this height, as the column has no margins or spacing.
    resize(1280, 840);
}

void VXExtensionHostWindow::closeEvent(QCloseEvent* event) {
    // Once the run ends (Done, or a confirmed Cancel) the window goes with it.
    if (finishing_) {
        event->accept();
        return;
    }
    // Refused before the callback runs: a close() made without setFinishing(true) lands here again
    // and asks once more.
    event->ignore();
    if (onCancel) onCancel();
}

void VXExtensionHostWindow::setDoneOffered(bool offered) {
    doneOffered_ = offered;
    // Both setters combine both flags, so an offer that arrives while finishing is remembered but
    // leaves Done off.
    done_->setEnabled(offered && !finishing_);
}

void VXExtensionHostWindow::setFinishing(bool finishing) {
    finishing_ = finishing;
    done_->setEnabled(doneOffered_ && !finishing);
    cancel_->setEnabled(!finishing);
    if (extensionView_) extensionView_->setEnabled(!finishing);
    if (finishing) status_->setText(vx::localized("Saving the edited photo..."));
}
