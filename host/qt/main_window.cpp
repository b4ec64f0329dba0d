/*
 * Hosts the web view in a fixed-size window and carries out the core's window requests on it.
 * Input reaches MainWindow first through an application-wide event filter, which swallows guarded
 * events aimed at the window's descendants. Close requests are refused and passed to a callback
 * that decides what happens instead. QtWindow holds only a reference to the widget, which must
 * outlive it, and its methods treat a request that is already met as success.
 */
#include "main_window.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWindow>

#include "talvera/config.hpp"

namespace talvera::qt {

namespace {

bool isZoomKey(const QKeyEvent* key) {
    if (!(key->modifiers() & Qt::ControlModifier)) return false;
    switch (key->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Minus:
        // Plus often shares a key with equals, so Ctrl and that key without Shift arrives as
        // Key_Equal.
        case Qt::Key_Equal:
        case Qt::Key_0:
        case Qt::Key_ZoomIn:
        case Qt::Key_ZoomOut:
            return true;
        default:
            return false;
    }
}

// Input the page must never see: zoom keys, Ctrl + wheel, pinch gestures and dragged files.
bool isGuardedInput(QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        // Qt sends ShortcutOverride ahead of the key press, so stopping only KeyPress would still
        // show the page the zoom key.
        case QEvent::ShortcutOverride:
            return isZoomKey(static_cast<QKeyEvent*>(event));
        case QEvent::Wheel:
            return static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier;
        case QEvent::NativeGesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Release builds: the page's context menu offers editing only (no reload, no view source, no
// inspector); development builds keep the engine's full menu with its developer tools.
void offerEditingMenuOnly(QWebEngineView* view) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [view](const QPoint& at) {
        const QWebEngineContextMenuRequest* request = view->lastContextMenuRequest();
        if (!request) return;
        QList<QWebEnginePage::WebAction> actions;
        if (request->isContentEditable()) {
            actions = {QWebEnginePage::Undo, QWebEnginePage::Redo,  QWebEnginePage::Cut,
                       QWebEnginePage::Copy, QWebEnginePage::Paste, QWebEnginePage::SelectAll};
        } else if (!request->selectedText().isEmpty()) {
            actions = {QWebEnginePage::Copy};
        }
        // With nothing editable and no selected text, no menu opens at all.
        if (actions.isEmpty()) return;
        auto* menu = new QMenu(view);
        // popup() returns at once, so the menu must outlive this handler; it deletes itself when
        // closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (QWebEnginePage::WebAction action : actions) menu->addAction(view->pageAction(action));
        menu->popup(view->mapToGlobal(at));
    });
}

}  // namespace

MainWindow::MainWindow(QWebEngineView* view, std::function<void()> onCloseRequest)
    : onCloseRequest_(std::move(onCloseRequest)) {
    constexpr const config::WindowDefinition& definition = config::kMainWindow;
    setWindowTitle(QString::fromUtf8(definition.title.data(), definition.title.size()));
    setFixedSize(definition.width, definition.height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the view a child of this window, and insideWindow() relies on that parent
    // chain.
    layout->addWidget(view);
    view->setAcceptDrops(false);
    if (!config::kWebView.devTools) offerEditingMenuOnly(view);
    // The web view creates its render widget later; an application-wide filter sees its input
    // whatever widget carries it.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    // Must hold a callable: an empty std::function would throw here.
    onCloseRequest_();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the whole application's events, so the cheap type test runs before the walk
    // up the parents. Returning true keeps the event from its target.
    if (watched != this && isGuardedInput(event) && insideWindow(watched)) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool MainWindow::insideWindow(QObject* object) const {
    // Follows QObject parents, so a dialog or menu parented to the view counts as inside too.
    for (; object; object = object->parent()) {
        if (object == this) return true;
    }
    return false;
}

Status QtWindow::show() {
    // Qt counts a minimized window as visible, so this returns early for one; unminimize() has to
    // come first to bring it back.
    if (widget_.isVisible()) return Status::success();
    widget_.show();
    widget_.raise();
    widget_.activateWindow();
    return Status::success();
}

Status QtWindow::unminimize() {
    if (widget_.isMinimized()) {
        // Clears only the minimized bit and keeps the other window states.
        widget_.setWindowState(widget_.windowState() & ~Qt::WindowMinimized);
    }
    return Status::success();
}

Status QtWindow::setAlwaysOnTop(bool on) {
    QWindow* window = widget_.windowHandle();
    // The native handle does not exist until Qt has created the window, normally at its first
    // show.
    if (!window) return Status::failure("the main window has no native window");
    // On the native window: changing the widget's flags would re-create (and hide) it.
    if (window->flags().testFlag(Qt::WindowStaysOnTopHint) != on) {
        window->setFlag(Qt::WindowStaysOnTopHint, on);
    }
    return Status::success();
}

Status QtWindow::setFocus() {
    // A hidden or minimized window is left as it is, so asking for focus alone never brings it up.
    if (!widget_.isVisible() || widget_.isMinimized() || widget_.isActiveWindow()) {
        return Status::success();
    }
    widget_.raise();
    widget_.activateWindow();
    return Status::success();
}

Status QtWindow::hide() {
    widget_.hide();
    return Status::success();
}

Status QtWindow::minimize() {
    widget_.showMinimized();
    return Status::success();
}

Result<bool> QtWindow::isVisible() { return Result<bool>::success(widget_.isVisible()); }

}  // namespace talvera::qt
