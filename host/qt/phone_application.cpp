#include "phone_application.hpp"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asset_server.hpp"
#include "bridge_endpoint.hpp"
#include "browser_arguments.hpp"
#include "desktop_notifier.hpp"
#include "ldap_directory.hpp"
#include "libsecret_store.hpp"
#include "loopback_listener.hpp"
#include "main_window.hpp"
#include "page_downloads.hpp"
#include "pin_recheck.hpp"
#include "qt_executor.hpp"
#include "single_instance.hpp"
#include "system_random.hpp"
#include "talvera/command_line.hpp"
#include "talvera/commands.hpp"
#include "talvera/config.hpp"
#include "talvera/desktop_actions.hpp"
#include "talvera/directory_commands.hpp"
#include "talvera/embedded_assets.hpp"
#include "talvera/launch.hpp"
#include "talvera/profile_instance.hpp"
#include "tray.hpp"
#include "web_page.hpp"
#include "xdg_autostart.hpp"
#include "xdg_url_opener.hpp"

namespace talvera::qt {

namespace {

[[noreturn]] void failStartup(const std::string& description) {
    std::fprintf(stderr, "talvera-phone: running the application failed: %s\n",
                 description.c_str());
    std::fflush(stderr);
    std::_Exit(exit_status::kStartupFailure);
}

// Qt ends the process on fatal errors of its own (no display, no platform plugin, ...): during
// start-up those are start-up failures.
void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) failStartup(message.toStdString());
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class QtApp final : public App {
  public:
    // exit(), not quit(): quit() would ask the windows to close, and the main window never does.
    void requestExit(int code) override { QCoreApplication::exit(code); }
};

// The window and tray image: 32 x 32 straight RGBA, compiled in.
QIcon loadAppIcon() {
    QFile file(QStringLiteral(":/talvera/resources/icon-32.rgba"));
    if (!file.open(QIODevice::ReadOnly)) failStartup("the application icon is missing");
    const QByteArray rgba = file.readAll();
    constexpr int kSide = 32;
    if (rgba.size() != kSide * kSide * 4) failStartup("the application icon is not 32 x 32 RGBA");
    QImage image(reinterpret_cast<const uchar*>(rgba.constData()), kSide, kSide, kSide * 4,
                 QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image.copy()));
}

// The per-user folder named after the application identifier ($XDG_DATA_HOME/com.talvera.phone):
// the web view's profile (local storage among it) and the pinned PBX certificates live here.
QString dataFolder() {
    const QString folder = profileFolderPath();
    if (folder.isEmpty()) failStartup("the per-user data folder cannot be determined");
    if (!QDir().mkpath(folder)) failStartup("cannot create " + folder.toStdString());
    return folder;
}

QString cacheFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QLatin1Char('/') + fromView(config::kAppId);
}

QWebEngineProfile* createProfile(const QString& folder) {
    auto* profile = new QWebEngineProfile(fromView(config::kAppId));
    profile->setPersistentStoragePath(folder);
    profile->setCachePath(cacheFolder());
    if (profile->isOffTheRecord()) failStartup("the web view's profile is not persistent");
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, config::kWebView.scripts);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled,
                           config::kWebView.deliverDroppedFiles);
    // A phone rings without the user touching it first.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, config::kWebView.extensions);
    return profile;
}

// $XDG_CONFIG_HOME/autostart/com.talvera.phone.desktop, starting this very program.
XdgAutostart loginAutostart() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return XdgAutostart(std::filesystem::path(folder.toStdString()) / "autostart" /
                            (std::string(config::kAppId) + ".desktop"),
                        QCoreApplication::applicationFilePath().toStdString());
}

// Brings the window up in front, from hidden or minimized alike.
void raiseWindow(Window& window) {
    (void)window.unminimize();
    (void)window.show();
    (void)window.setFocus();
}

// What a start asks of the running phone: each action and calling link goes to the page, and the
// window comes up unless the start was --hidden or only carried actions (a desktop hotkey's, which
// must not pull the window over the user's work).
void takeLaunch(const LaunchRequest& request, Bridge& bridge, DesktopActionRelay& actions,
                Window& window) {
    for (const std::string& ignored : request.ignored) {
        std::fprintf(stderr,
                     "talvera-phone: ignoring the argument %s (not --hidden, an action, nor a "
                     "tel:, sip: or callto: link)\n",
                     Json(ignored).dump(-1, ' ', true, Json::error_handler_t::replace).c_str());
    }
    for (const DesktopAction& action : request.actions) actions.send(action);
    for (const std::string& link : request.links) {
        bridge.emitEvent("dialLink", {{"target", *dialLinkTarget(link)}});
    }
    const bool onlyActions = !request.actions.empty() && request.links.empty();
    if (!request.hidden && !onlyActions) raiseWindow(window);
}

// Builds the engine's argument list: the program name, then the switches after --webEngineArgs.
struct Arguments {
    std::vector<std::string> texts;
    std::vector<char*> pointers;
    int count = 0;

    explicit Arguments(const char* programName, const QStringList& switches) {
        texts.emplace_back(programName);
        texts.emplace_back("--webEngineArgs");
        for (const QString& text : switches) texts.push_back(text.toStdString());
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
        count = static_cast<int>(texts.size());
    }
};

}  // namespace

int runPhone(const char* programName, const std::vector<std::string>& commandLine,
             const LaunchRequest& launch) {
    qInstallMessageHandler(startupMessageHandler);
    // The web engine's start-up report ("GL Type", "Init Parameters", ...) is for those who ask
    // for it through QT_LOGGING_RULES, which overrides this.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    // 1. The engine's switches and environment, before any web engine object exists. The asset
    //    server's port is part of the switches, so it is bound now.
    prepareEngineEnvironment();
    LoopbackListener listener{-1, 0};
    if constexpr (!config::kDevBuild) {
        Result<LoopbackListener> opened = openLoopbackListener();
        if (!opened) failStartup(opened.error());
        listener = opened.value();
    }
    Arguments arguments(programName, chromiumSwitches(listener.port));

    // 2. The configuration (compiled in) and the asset table.
    static const AssetTable assets(embeddedAssets());
    if (!assets.find("/" + std::string(config::kEntryPage))) {
        failStartup("the embedded UI has no entry page");
    }

    // 3. The application with its services and the bridge's commands.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(arguments.count, arguments.pointers.data());
    QApplication::setApplicationName(fromView(config::kProductName));
    QApplication::setApplicationVersion(fromView(config::kVersion));
    QApplication::setDesktopFileName(fromView(config::kAppId));
    QApplication::setQuitOnLastWindowClosed(false);
    const QIcon icon = loadAppIcon();
    QApplication::setWindowIcon(icon);

    AssetServer assetServer(assets);
    if constexpr (!config::kDevBuild) {
        if (Status adopted = assetServer.adopt(listener.fd); !adopted) failStartup(adopted.error());
    }
    SystemRandom random;
    Result<std::string> key = generateBridgeKey(random);
    if (!key) failStartup(key.error());

    const QString folder = dataFolder();
    // One phone per profile: a second start hands its command line over and ends here. Later
    // starts' command lines reach this phone once its window and bridge exist (below).
    SingleInstance instance(folder);
    const Result<InstanceRole> role = claimProfile(instance, encodeLaunchMessage(commandLine));
    if (!role) failStartup(role.error());
    if (role.value() == InstanceRole::HandedOver) return 0;
    // Later starts are taken once the page's side exists (set below); one that comes earlier is
    // not acted on, and an actions-only start then hears nothing and says so.
    std::function<void(const LaunchRequest&)> laterStart = [](const LaunchRequest&) {};
    std::function<void(const std::vector<DesktopAction>&, SingleInstance::Answer)> laterActions =
        [](const std::vector<DesktopAction>&, const SingleInstance::Answer&) {};
    const Status listening = instance.listen({
        .onStart =
            [&laterStart](const std::vector<std::string>& args) {
                laterStart(parseLaunchArguments(args));
            },
        .onActions =
            [&laterActions](const std::vector<DesktopAction>& actions,
                            SingleInstance::Answer answer) {
                laterActions(actions, std::move(answer));
            },
    });
    if (!listening) failStartup(listening.error());

    QtExecutor executor;
    QtApp appControl;
    CertificatePolicy certificates(std::filesystem::path(folder.toStdString()) /
                                   config::kCertificatePinsFile);
    const UpdateFetcher updateFetcher{std::string(config::kUpdateServerBase),
                                      std::string(config::trustedRootsPem())};
    XdgUrlOpener urlOpener;
    LibsecretStore secretStore;
    LibsecretStore directoryPassword(config::kDirectorySecretEntry, config::kDirectorySecretLabel);
    LdapDirectory directory;
    XdgAutostart autostart = loginAutostart();

    // 4. The main window with its web view; the bridge goes in before the entry page loads.
    std::unique_ptr<QWebEngineProfile> profile(createProfile(folder));
    PinRecheck pinRecheck(certificates);
    profile->setUrlRequestInterceptor(&pinRecheck);
    auto openExternally = [&executor, &urlOpener](const QUrl& url) {
        std::string address = url.toString(QUrl::FullyEncoded).toStdString();
        if (!checkOpenableUrl(address)) return;
        executor.runInBackground([&urlOpener, address = std::move(address)] {
            const Status opened = urlOpener.open(address);
            if (!opened) std::fprintf(stderr, "talvera-phone: %s\n", opened.error().c_str());
        });
    };
    auto* view = new QWebEngineView;
    auto* page = new WebPage(profile.get(), certificates, openExternally, view);
    view->setPage(page);
    new PageDownloads(profile.get(), page, view);  // owned by the page

    std::unique_ptr<QtWindow> window;
    MainWindow mainWindow(view, [&window] { handleCloseRequest(*window, Tray::desktopHasTray()); });
    window = std::make_unique<QtWindow>(mainWindow);

    Bridge bridge(std::move(key).value(), *window);
    DesktopActionRelay desktopActions(bridge);
    DesktopNotifier notifier({
        .showRecents =
            [&bridge, &window] {
                raiseWindow(*window);
                bridge.emitEvent("showRecents", Json::object());
            },
        .callAction =
            [&desktopActions](std::string_view action) {
                desktopActions.send({std::string(action), ""});
            },
        .showWindow = [&window] { raiseWindow(*window); },
        .callBack =
            [&bridge, &window](const std::string& number) {
                raiseWindow(*window);
                bridge.emitEvent("callBack", {{"number", number}});
            },
    });
    Tray tray(*window, appControl, [&desktopActions](std::string_view state) {
        desktopActions.send({"dnd", std::string(state)});
    });
    registerCommands(bridge, {executor, updateFetcher, urlOpener, secretStore, certificates,
                              autostart, notifier, tray, desktopActions});
    registerDirectoryCommands(bridge, {executor, directory, directoryPassword, certificates});
    if (const auto& trouble = certificates.trouble()) {
        std::fprintf(stderr, "talvera-phone: %s\n", trouble->logLine().c_str());
        bridge.emitEvent("notice", {{"text", trouble->userNotice()}});
    }
    BridgeEndpoint endpoint(bridge);
    if (Status attached = endpoint.attachTo(*page); !attached) failStartup(attached.error());
    page->load(entryPageUrl());
    if (!launch.hidden) {
        mainWindow.show();
        mainWindow.activateWindow();
    } else if (!Tray::desktopHasTray()) {
        // Without a tray a hidden phone could not be found again: it waits in the task bar.
        mainWindow.showMinimized();
    }

    // 5. The setup step: tray icon and menu.
    if (Status trayReady = tray.setUp(icon); !trayReady) failStartup(trayReady.error());

    takeLaunch({.hidden = true,
                .actions = launch.actions,
                .links = launch.links,
                .ignored = launch.ignored},
               bridge, desktopActions, *window);
    laterStart = [&bridge, &desktopActions, &window](const LaunchRequest& request) {
        takeLaunch(request, bridge, desktopActions, *window);
    };
    laterActions = [&desktopActions](const std::vector<DesktopAction>& actions,
                                     SingleInstance::Answer answer) {
        desktopActions.relay(actions, std::move(answer));
    };

    // 6. The event loop, until "Quit Application".
    qInstallMessageHandler(nullptr);
    const int status = QApplication::exec();

    delete view;  // the page goes before its profile
    profile.reset();
    if (executor.busy()) {
        // A manifest fetch may wait for a server that never answers: do not wait for it.
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}

}  // namespace talvera::qt
