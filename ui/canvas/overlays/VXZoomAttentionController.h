#pragma once
// The info bar's attention label: an underlined text that, clicked, asks for
// 100 % zoom through zoomHandler.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace vx::ui {

class VXUnderlinedTextField;

class VXZoomAttentionController : public QObject {
public:
    VXZoomAttentionController();
    ~VXZoomAttentionController() override;

    // Built on first use (its interface: the label on a plain view).
    QWidget* view();
    VXUnderlinedTextField* attentionLabel() const { return attentionLabel_; }

    const std::function<void()>& zoomHandler() const { return zoomHandler_; }
    void setZoomHandler(std::function<void()> handler) { zoomHandler_ = std::move(handler); }
    void attentionButtonClicked(QObject* sender);

private:
    void loadView();

    QPointer<QWidget> view_;
    VXUnderlinedTextField* attentionLabel_ = nullptr;
    std::function<void()> zoomHandler_;
};

}  // namespace vx::ui
