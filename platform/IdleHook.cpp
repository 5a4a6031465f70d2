#include "platform/IdleHook.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <memory>

namespace qv {

namespace {

// The dispatcher says when it is about to wait for events: the queue is empty.
// The hook does not run inside that notification (the dispatcher is between
// its own steps there, and a step may open a modal loop); a zero-time timer
// runs it at once from the loop. Only events other than that timer's arm the
// next run, so an idle queue stays idle.
class TIdleNotifier : public QObject {
public:
    std::function<void()> Hook;

    TIdleNotifier() {
        FTimer.setSingleShot(true);
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Run(); });
        QCoreApplication::instance()->installEventFilter(this);
        Attach(QAbstractEventDispatcher::instance());
    }
    ~TIdleNotifier() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != &FTimer)
            FArmed = true;
        return false;
    }

private:
    QTimer FTimer;
    bool FArmed = true;
    bool FRunning = false;
    QAbstractEventDispatcher* FDispatcher = nullptr;

    void Attach(QAbstractEventDispatcher* Dispatcher) {
        if (!Dispatcher || Dispatcher == FDispatcher)
            return;
        FDispatcher = Dispatcher;
        QObject::connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (FArmed && !FRunning && !FTimer.isActive())
                FTimer.start();
        });
    }

    void Run() {
        if (FRunning)
            return;
        FArmed = false;
        FRunning = true;
        struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
        } Reset{FRunning};
        if (Hook)
            Hook();
    }
};

std::unique_ptr<TIdleNotifier>& IdleNotifier() {
    static std::unique_ptr<TIdleNotifier> Notifier;
    return Notifier;
}

} // namespace

void InstallIdleHook(std::function<void()> Hook) {
    if (!Hook) {
        RemoveIdleHook();
        return;
    }
    if (!QCoreApplication::instance())
        return;
    if (!IdleNotifier())
        IdleNotifier() = std::make_unique<TIdleNotifier>();
    IdleNotifier()->Hook = std::move(Hook);
}

void RemoveIdleHook() {
    IdleNotifier().reset();
}

} // namespace qv
