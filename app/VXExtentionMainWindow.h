#pragma once
// The editing window's class. In the application it is an ordinary main
// window. The extension never puts it on screen: its content is embedded in
// the host's view (PhotoEditingViewController), so ordering it to the front,
// or showing it by any other road, does nothing there.

#include <QMainWindow>

class VXExtentionMainWindow : public QMainWindow {
public:
    using QMainWindow::QMainWindow;

    void orderFront();
    void setVisible(bool visible) override;
};
