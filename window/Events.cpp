#include "window/Events.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace {

class ExitWatcher : public QObject {
  public:
    static ExitWatcher &Instance() {
        static ExitWatcher *watcher = new ExitWatcher(qApp);
        return *watcher;
    }
    void Add(QWidget *control, std::function<void()> handler) {
        Entries.push_back({control, std::move(handler)});
    }

  private:
    explicit ExitWatcher(QObject *parent) : QObject(parent) {
        connect(qApp, &QApplication::focusChanged, this, &ExitWatcher::FocusChanged);
    }
    void FocusChanged(QWidget *old, QWidget *now) {
        if (!old || !now || old->window() != now->window()) return;
        // Copy first: a handler may add or drop entries (a window being destroyed).
        std::vector<std::function<void()>> toRun;
        std::erase_if(Entries, [](const Entry &e) { return e.Control.isNull(); });
        for (const Entry &e : Entries)
            if (e.Control == old) toRun.push_back(e.Handler);
        for (auto &h : toRun)
            h();
    }
    struct Entry {
        QPointer<QWidget> Control;
        std::function<void()> Handler;
    };
    std::vector<Entry> Entries;
};

class KeyPreview : public QObject {
  public:
    KeyPreview(QWidget *window, std::function<bool(QKeyEvent *)> handler)
        : QObject(window), Window(window), Handler(std::move(handler)) {
        qApp->installEventFilter(this);
    }
    ~KeyPreview() override { qApp->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject *target, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !target->isWidgetType()) return false;
        auto *widget = static_cast<QWidget *>(target);
        if (widget->window() != Window) return false;
        // A key that a control leaves unaccepted travels on to its parents; preview it once,
        // at its first stop.
        QWidget *first = QApplication::focusWidget() ? QApplication::focusWidget() : Window;
        if (widget != first) return false;
        return Handler(static_cast<QKeyEvent *>(event));
    }

  private:
    QWidget *Window;
    std::function<bool(QKeyEvent *)> Handler;
};

} // namespace

void OnExit(QWidget *control, std::function<void()> handler) {
    ExitWatcher::Instance().Add(control, std::move(handler));
}

void OnKeyPreview(QWidget *window, std::function<bool(QKeyEvent *)> handler) {
    new KeyPreview(window, std::move(handler));
}
