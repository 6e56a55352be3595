#pragma once
// A self-contained picker of share targets: a panel hung under a view with a
// grid of icon buttons per section ("Share To:", "Open In:"), which reports
// the chosen item's name to a callback and "shareNone" when it closes without
// a choice (a click outside it, any key, which still reaches the window, or a
// menu opening). One at a time: showing it while it is up does nothing.
// Nothing in the shell opens it; the share menu does the hand-offs.

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;

class VXShareController : public QWidget {
public:
    using SelectionCallback = std::function<void(const std::string&)>;
    using ValidationCallback = std::function<bool(const std::string&)>;
    static constexpr int kColumns = 3;
    static constexpr double kSpacing = 9;
    static constexpr double kTitleBand = 40;
    static constexpr double kHangBelow = 5;

    static bool showFromView(QWidget* anchor, SelectionCallback selection, ValidationCallback validation);
    static void dismiss();
    static VXShareController* current();

    static std::vector<std::string> shareItems();
    static std::vector<std::string> exportItems();
    static const std::map<std::string, std::string>& shareItemToTitleMap();

    // One section's geometry in its own bounds (y up, origin bottom-left).
    struct SectionLayout {
        QRectF separator;
        QRectF title;
        std::vector<QRectF> buttons;
        double margin = 0;  // K
    };
    static SectionLayout layoutSection(QSizeF bounds, QSizeF button, std::size_t count, double titleHeight);
    // The panel's frame in the anchor window: centred under the anchor, 5 points below it (y down).
    static QRectF frameUnderAnchor(QRectF anchor, QSizeF panel);

    void buttonPressed(const std::string& item);
    bool isItemEnabled(const std::string& item) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    VXShareController(QWidget* window, SelectionCallback selection, ValidationCallback validation);
    QWidget* fillView(const std::vector<std::string>& items, const QString& title);
    void closeWithoutChoice();

    SelectionCallback selection_;
    ValidationCallback validation_;
};
