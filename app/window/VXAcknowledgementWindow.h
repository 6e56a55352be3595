#pragma once
// Help > Acknowledgements: the program's name and version and the libraries
// the program is built on, each with its licence, in a scrolling text with a
// close button. It is an overlay over the main window, built by the interface
// of its class name, which start-up registers.
//
// The list names what the programs really load (the window and its image
// decoder), not what those libraries bring in themselves; keep it in step
// with cmake/Dependencies.cmake.

#include "ui/toolkit/windows/VXOverlayWindow.h"

#include <QString>

#include <functional>
#include <vector>

class QPushButton;
class QTextBrowser;

namespace vx::ui {
class InterfaceRegistry;
}

class VXAcknowledgementWindow : public vx::ui::VXOverlayWindow {
public:
    static constexpr const char* kClassName = "VXAcknowledgementWindow";

    struct Library {
        const char* name;
        const char* licence;
        const char* use;  // what the program does with it
    };
    static const std::vector<Library>& libraries();

    static void registerInterface(vx::ui::InterfaceRegistry& registry);
    // Shows the interface of this class over the parent; returns when it closes.
    static int showInWindow(QWidget* parent, std::function<void()> completion = {});

    explicit VXAcknowledgementWindow(QWidget* parent = nullptr);

    // "Quenara 1.2" (the name alone when no version is known).
    static QString programTitle();
    // The whole acknowledgement as rich text.
    static QString html();

    QTextBrowser* textView() const { return text_; }
    QPushButton* closeButton() const { return closeButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTextBrowser* text_ = nullptr;
    QPushButton* closeButton_ = nullptr;
};
