#include "window_finder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

namespace {

// --- X11 --------------------------------------------------------------------------

struct Freed
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, Freed>;

struct XcbConnection
{
    xcb_connection_t *c = nullptr;
    XcbConnection() : c(xcb_connect(nullptr, nullptr)) {}
    ~XcbConnection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
};

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The property as bytes; empty when the window has none.
QByteArray property(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    if (name == XCB_ATOM_NONE)
        return {};
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1 << 16), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    const auto *data = static_cast<const char *>(xcb_get_property_value(reply.get()));
    return QByteArray(data, xcb_get_property_value_length(reply.get()));
}

std::vector<xcb_window_t> clientWindows(xcb_connection_t *c, xcb_window_t root)
{
    std::vector<xcb_window_t> windows;
    const QByteArray list = property(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!list.isEmpty()) {
        const auto *ids = reinterpret_cast<const xcb_window_t *>(list.constData());
        windows.assign(ids, ids + list.size() / qsizetype(sizeof(xcb_window_t)));
        return windows;
    }
    // No window manager keeps a list: top-level windows are the root's children.
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            windows.push_back(children[i]);
    }
    return windows;
}

bool x11WindowExists(const QString &title)
{
    XcbConnection x;
    if (!x.ok())
        return false;
    const xcb_setup_t *setup = xcb_get_setup(x.c);
    const xcb_atom_t netWmName = atom(x.c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(x.c, "UTF8_STRING");
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it)) {
        for (xcb_window_t w : clientWindows(x.c, it.data->root)) {
            QByteArray name = property(x.c, w, netWmName, utf8);
            QString text = QString::fromUtf8(name);
            if (name.isEmpty())
                text = QString::fromLatin1(property(x.c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
            if (text == title)
                return true;
        }
    }
    return false;
}

bool ownWindowExists(const QString &title)
{
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && w->title() == title)
            return true;
    return false;
}

} // namespace

bool platform::topLevelWindowExists(const QString &title)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return x11WindowExists(title);
    return ownWindowExists(title);
}

QString platform::findProgram(const QString &name)
{
#ifdef Q_OS_WIN
    const QString file = name + QStringLiteral(".exe");
#else
    const QString file = name;
#endif
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()), file);
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(file);
}

namespace {
std::atomic<int> programsStarted{0};
}

platform::StartCounter::StartCounter() : m_before(programsStarted) {}

int platform::StartCounter::count() const
{
    return programsStarted - m_before;
}

bool platform::startDetached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached()) {
        ++programsStarted;
        return true;
    }
    std::fprintf(stderr, "gastwerk: %s could not be started: %s\n", qPrintable(program),
                 qPrintable(process.errorString()));
    return false;
}
