#pragma once
// Runs a step on every turn of whatever loop is running, nested modal loops included, so a
// test can act inside a window whose modal loop it does not own.
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace testsupport {

class EveryTurn {
public:
    explicit EveryTurn(std::function<void()> step) : mStep(std::move(step)) {
        mTimer.setInterval(0);
        QObject::connect(&mTimer, &QTimer::timeout, [this] { mStep(); });
        mTimer.start();
    }

private:
    std::function<void()> mStep;
    QTimer mTimer;
};

}  // namespace testsupport
