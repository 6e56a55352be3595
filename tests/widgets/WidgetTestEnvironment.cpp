/*
 * Holds the one skin provider shared by the tests and runs nested event loops for a condition or a
 * fixed time.
 */
#include "widgets/WidgetTestEnvironment.h"

#include "support/SanitizerSlowdown.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace vx::test {

std::shared_ptr<TestSkinProvider> WidgetTestEnvironment::skins() {
    // The pointer is never deleted, so the provider stays valid while other static objects are
    // destroyed at exit.
    static auto* provider = new std::shared_ptr<TestSkinProvider>(std::make_shared<TestSkinProvider>());
    return *provider;
}

bool WidgetTestEnvironment::runEventLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // The condition is polled every 2 ms, and the time limit ends the loop as well, so the
        // result is asked for again after it.
        if (done() || clock.elapsed() > qint64(timeoutMs) * kSanitizerSlowdown) loop.quit();
    });
    poll.start();
    // A condition that already holds returns without running the loop.
    if (!done()) loop.exec();
    return done();
}

void WidgetTestEnvironment::runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace vx::test
