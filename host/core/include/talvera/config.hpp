// The compiled-in configuration of the host: identity, the main window's definition, the web view's
// options and what the page may ask of the host. Nothing here is read at run time.
#pragma once

#include <array>
#include <string_view>

#include "talvera/build_info.hpp"

namespace talvera::config {

// Application identity. The identifier also names the web view's profile folder inside the
// per-user data folder, so it must never change.
inline constexpr std::string_view kProductName = build::kProductName;  // "Talvera Phone"
inline constexpr std::string_view kVersion = build::kVersion;          // "1.5.1"
inline constexpr std::string_view kAppId = build::kAppId;              // "com.talvera.phone"

// Development builds load the page from the local development server instead of the asset table,
// and offer developer tools. Release builds serve the embedded assets only.
inline constexpr bool kDevBuild = build::kDevBuild;
inline constexpr std::string_view kDevServerUrl = "http://localhost:5173";

// Base address of the update server; fetch_update_manifest reads kUpdateServerBase +
// "/update.json".
inline constexpr std::string_view kUpdateServerBase = build::kUpdateServerBase;

// The page that the main window loads from the asset table.
inline constexpr std::string_view kEntryPage = "index.html";

// Definition of the one window. Sizes are logical pixels of the inner (content) area.
struct WindowDefinition {
    std::string_view label;
    std::string_view title;
    int width;
    int height;
    bool resizable;
    bool maximizable;
    bool minimizable;
    bool closable;     // a close request hides the window (see window.hpp)
    bool visible;      // visible at creation
    bool focused;      // focused at creation
    bool decorations;  // standard title bar and frame
    bool alwaysOnTop;
    bool skipTaskbar;
    bool centered;  // false: the window system places the window
    bool fullscreen;
    bool maximized;
};

inline constexpr WindowDefinition kMainWindow{
    .label = "main",
    .title = build::kProductName,
    .width = 400,
    .height = 800,
    .resizable = false,
    .maximizable = true,
    .minimizable = true,
    .closable = true,
    .visible = true,
    .focused = true,
    .decorations = true,
    .alwaysOnTop = false,
    .skipTaskbar = false,
    .centered = false,
    .fullscreen = false,
    .maximized = false,
};

// Options of the main window's web view.
struct WebViewOptions {
    bool persistentProfile;  // the profile (local storage) lives in the per-user folder kAppId
    bool zoomKeys;           // Ctrl+plus/minus and Ctrl+wheel
    bool scripts;
    bool linkHoverStatus;  // the link target shown on hover
    bool formAutofill;
    bool extensions;
    bool deliverDroppedFiles;  // false: a dropped file never reaches the page nor navigates it
    bool devTools;
    bool contentSecurityPolicy;  // false: no policy header is added to served pages
};

inline constexpr WebViewOptions kWebView{
    .persistentProfile = true,
    .zoomKeys = false,
    .scripts = true,
    .linkHoverStatus = false,
    .formAutofill = true,
    .extensions = false,
    .deliverDroppedFiles = false,
    .devTools = kDevBuild,
    .contentSecurityPolicy = false,
};

// The state-changing window operations the page may request, by their page-side names.
// Everything else (hide, close, minimize, move, resize, ...) is refused as not allowed.
inline constexpr std::array<std::string_view, 4> kGrantedWindowOperations = {
    "show", "unminimize", "setFocus", "setAlwaysOnTop"};

constexpr bool isGrantedWindowOperation(std::string_view op) {
    for (std::string_view granted : kGrantedWindowOperations) {
        if (op == granted) return true;
    }
    return false;
}

// The one entry of the desktop's secret store that holds the SIP password.
inline constexpr std::string_view kSecretSchema = "com.talvera.phone.Secret";
inline constexpr std::string_view kSecretEntry = "sip_password";
inline constexpr std::string_view kSecretLabel = "Talvera Phone SIP password";
// The entry of the company directory's bind password, beside it.
inline constexpr std::string_view kDirectorySecretEntry = "directory_password";
inline constexpr std::string_view kDirectorySecretLabel = "Talvera Phone directory password";

// Name of the file in the profile folder that keeps the pinned PBX certificates.
inline constexpr std::string_view kCertificatePinsFile = "pbx-certificates.json";

// PEM text of the trust roots of fetch_update_manifest: the public web roots compiled in at build
// time, plus the extra roots of test builds (TALVERA_EXTRA_ROOTS_PEM). The system store is never
// consulted at run time.
std::string_view trustedRootsPem();

}  // namespace talvera::config
