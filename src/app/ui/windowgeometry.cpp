#include "app/ui/windowgeometry.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWindow>
#include <cmath>

#include "core/inifile.h"

namespace hsb {

namespace {

QString section(const GeometryDefaults &d, char letter)
{
    return QString::fromUtf8(d.prefix) + QLatin1Char(letter);
}

QString key(const GeometryDefaults &d, char letter)
{
    return QString::fromUtf8(d.prefix) + QLatin1Char('.') + QLatin1Char(letter);
}

int truncated(double v) { return int(std::trunc(v)); }

}  // namespace

SavedGeometry loadGeometry(const QString &iniPath, const GeometryDefaults &d)
{
    IniFile ini(iniPath);
    return {ini.readInt(section(d, 'z'), key(d, 'z'), d.left), ini.readInt(section(d, 'd'), key(d, 'd'), d.top),
            ini.readInt(section(d, 'k'), key(d, 'k'), d.width), ini.readInt(section(d, 'g'), key(d, 'g'), d.height)};
}

WindowGeometry::WindowGeometry(QWidget *window, const QString &iniPath, const GeometryDefaults &defs,
                               bool skipWhenMinimised, QWidget *container)
    : QObject(window), window_(window), container_(container ? container : window), iniPath_(iniPath),
      defs_(defs), skipWhenMinimised_(skipWhenMinimised)
{
    window_->installEventFilter(this);
    if (container_ != window_)
        container_->installEventFilter(this);
}

void WindowGeometry::recordLayout()
{
    recordedSize_ = container_->size();
    children_.clear();
    const auto kids = container_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : kids) {
        if (w->isWindow())
            continue;
        // The child's place within the client area (its geometry relative
        // to the window, which already leaves out the frame and caption).
        children_.push_back({w, w->geometry()});
    }
}

void WindowGeometry::applySaved()
{
    target_ = loadGeometry(iniPath_, defs_);
    // Until the desktop has framed the window, what the frame adds is not
    // known: the saved outer size cannot be met yet, and nothing is saved.
    framePending_ = !framed();
    place();
}

bool WindowGeometry::framed() const
{
    const QWindow *handle = window_->windowHandle();
    return window_->isVisible() && handle && handle->isExposed();
}

void WindowGeometry::place()
{
    const bool was = saving_;
    saving_ = false;
    // Stored values are outer coordinates: the position is the frame's, and
    // the frame's own width and height come off the size.
    const QRect frame = window_->frameGeometry(), inner = window_->geometry();
    const int extraW = framePending_ ? 0 : frame.width() - inner.width();
    const int extraH = framePending_ ? 0 : frame.height() - inner.height();
    window_->move(target_.left, target_.top);
    window_->resize(std::max(1, target_.width - extraW), std::max(1, target_.height - extraH));
    rescale();
    saving_ = was;
}

void WindowGeometry::rescale()
{
    if (recordedSize_.isEmpty())
        return;
    const double fy = double(container_->height()) / recordedSize_.height();
    const double fx = double(container_->width()) / recordedSize_.width();
    for (const Child &c : children_) {
        if (!c.widget)
            continue;
        c.widget->setGeometry(truncated(fx * c.rect.left()), truncated(fy * c.rect.top()),
                              truncated(fx * c.rect.width()), truncated(fy * c.rect.height()));
        c.widget->update();
    }
    if (afterRescale)
        afterRescale();
}

bool WindowGeometry::minimisedNow() const
{
    return window_->windowState() & Qt::WindowMinimized;
}

void WindowGeometry::savePosition()
{
    if (!saving_ || framePending_ || (skipWhenMinimised_ && minimisedNow()))
        return;
    const QRect f = window_->frameGeometry();
    IniFile ini(iniPath_);
    ini.write(section(defs_, 'z'), key(defs_, 'z'), QString::number(f.left()));
    ini.write(section(defs_, 'd'), key(defs_, 'd'), QString::number(f.top()));
}

void WindowGeometry::saveSize()
{
    if (!saving_ || framePending_ || (skipWhenMinimised_ && minimisedNow()))
        return;
    const QRect f = window_->frameGeometry();
    IniFile ini(iniPath_);
    ini.write(section(defs_, 'k'), key(defs_, 'k'), QString::number(f.width()));
    ini.write(section(defs_, 'g'), key(defs_, 'g'), QString::number(f.height()));
    ini.write(section(defs_, 'z'), key(defs_, 'z'), QString::number(f.left()));
    ini.write(section(defs_, 'd'), key(defs_, 'd'), QString::number(f.top()));
}

bool WindowGeometry::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == container_ && event->type() == QEvent::Resize && !(skipWhenMinimised_ && minimisedNow()))
        rescale();
    if (framePending_) {
        // The window is framed once it is exposed on the desktop (on X11 the
        // window manager has then reparented it into its frame); then the
        // saved outer size can be met, and saving starts.
        if (watched == window_ && event->type() == QEvent::Show && window_->windowHandle())
            window_->windowHandle()->installEventFilter(this);
        const bool exposed = event->type() == QEvent::Expose || event->type() == QEvent::Show;
        if (exposed && (watched == window_ || watched == window_->windowHandle()) && framed()) {
            framePending_ = false;
            place();
        }
    }
    if (watched == window_) {
        if (event->type() == QEvent::Resize)
            saveSize();
        else if (event->type() == QEvent::Move)
            savePosition();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace hsb
