// A drag source of its own process, as a file manager is one: a small window
// at a given place on the X display that, dragged from, drags one file's URL
// (the name's bytes percent-encoded in the URI list, as file managers write
// it). It prints "ready" once on screen, "dragging" when the drag begins,
// "action N" whenever the target under the pointer changes what it would do
// with a drop, and "dropped N" when the drag ends (N: the action the target
// took, 0 for none). It stays until it is ended,
// as a file manager does: the target fetches the dropped data from it after
// the drop.
//
//   quenara-test-drag-source FILE X Y

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <string>

namespace {

class Source final : public QWidget {
public:
    explicit Source(QByteArray uriList) : uriList_(std::move(uriList)) {
        setWindowTitle("quenara-test-drag-source");
        setFixedSize(120, 120);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(40, 120, 200));
        setPalette(p);
    }

protected:
    void showEvent(QShowEvent*) override {
        QTimer::singleShot(0, this, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    }
    void mousePressEvent(QMouseEvent* event) override { pressedAt_ = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) || dragging_) return;
        if ((event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
        dragging_ = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setData("text/uri-list", uriList_);
        drag->setMimeData(data);
        QObject::connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
            std::printf("action %d\n", int(action));
            std::fflush(stdout);
        });
        std::printf("dragging\n");
        std::fflush(stdout);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("dropped %d\n", int(action));
        std::fflush(stdout);
    }

private:
    QByteArray uriList_;
    QPoint pressedAt_;
    bool dragging_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quenara-test-drag-source FILE X Y\n");
        return 2;
    }
    const std::string path = argv[1];
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    QApplication application(argc, argv);
    const QByteArray encoded = QByteArray(path.data(), qsizetype(path.size())).toPercentEncoding("/");
    Source source("file://" + encoded + "\r\n");
    source.move(x, y);
    source.show();
    return QApplication::exec();
}
