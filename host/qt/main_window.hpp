// The one main window: a fixed 400 x 800 frame with the web view filling it. A close request
// never closes it (the host's close handler hides it); zoom gestures and dropped files never
// reach the page.
#pragma once

#include <QWidget>
#include <functional>

#include "talvera/window.hpp"

class QWebEngineView;

namespace talvera::qt {

class MainWindow final : public QWidget {
    Q_OBJECT
  public:
    // onCloseRequest runs for every close request (title-bar button, Alt+F4, the task bar's
    // close); the close itself is always cancelled.
    MainWindow(QWebEngineView* view, std::function<void()> onCloseRequest);
    ~MainWindow() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool insideWindow(QObject* object) const;

    std::function<void()> onCloseRequest_;
};

// The core's view of the main window, carried out on the widget.
class QtWindow final : public Window {
  public:
    explicit QtWindow(QWidget& widget) : widget_(widget) {}

    Status show() override;
    Status unminimize() override;
    Status setAlwaysOnTop(bool on) override;
    Status setFocus() override;
    Status hide() override;
    Status minimize() override;
    Result<bool> isVisible() override;

  private:
    QWidget& widget_;
};

}  // namespace talvera::qt
