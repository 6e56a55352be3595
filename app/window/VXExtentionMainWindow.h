#pragma once
// The editing window's class. In the application it is an ordinary main
// window. The extension never puts it on screen: its content is embedded in
// the host's view (PhotoEditingViewController), so ordering it to the front,
// or showing it by any other road, does nothing there.
//
// The window can carry a pattern image: tiled behind its content where the
// content leaves the window's background showing (the main window's top bar).

#include <QImage>
#include <QMainWindow>

class VXExtentionMainWindow : public QMainWindow {
public:
    using QMainWindow::QMainWindow;

    void orderFront();
    void setVisible(bool visible) override;

    // A null image removes the pattern.
    void setPatternImage(const QImage& image);
    const QImage& patternImage() const { return patternImage_; }

private:
    QImage patternImage_;
};
