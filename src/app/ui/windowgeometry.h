// Where each main window stands and how big it is, remembered in peizi.ini,
// and the proportional rescaling of a window's controls when it is resized.
//
// Each window has a prefix ("q窗口1" for the main window); its left, top,
// width and height live in the sections prefix+"z", +"d", +"k", +"g" under
// the keys prefix+".z" and so on, as outer (frame) coordinates.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace hsb {

struct GeometryDefaults {
    const char *prefix;
    int left, top, width, height;
};

namespace windows {
inline constexpr GeometryDefaults MainWindow{"q窗口1", 28, 12, 988, 718};
inline constexpr GeometryDefaults RepaymentWindow{"窗口1", 268, 218, 585, 446};
inline constexpr GeometryDefaults LoanEntryWindow{"窗口2", 180, 66, 737, 636};
inline constexpr GeometryDefaults ListWindow{"窗口4", 33, 34, 953, 698};
inline constexpr GeometryDefaults InterestWindow{"窗口5", 194, 117, 613, 483};
inline constexpr GeometryDefaults NotesWindow{"窗口7", 375, 302, 458, 384};
inline constexpr GeometryDefaults ColumnChoiceWindow{"窗口9", 193, 225, 543, 375};
}  // namespace windows

struct SavedGeometry {
    int left, top, width, height;
};
SavedGeometry loadGeometry(const QString &iniPath, const GeometryDefaults &defs);

class WindowGeometry : public QObject {
    Q_OBJECT
public:
    // skipWhenMinimised: the main window saves nothing while minimised.
    // container: the widget whose child controls are rescaled (the central
    // widget of a main window); the window itself when null.
    WindowGeometry(QWidget *window, const QString &iniPath, const GeometryDefaults &defs,
                   bool skipWhenMinimised = false, QWidget *container = nullptr);

    // Remembers the window's size and its child controls' rectangles (within
    // the client area) while the window still has its design size.
    void recordLayout();
    // Moves the window to its saved place and size (defaults when none).
    // The stored size is the outer one: until the desktop has framed the
    // window (on X11 only after it is mapped) the frame's share is unknown,
    // so the size is met again once the window is exposed, and nothing is
    // saved before then.
    void applySaved();
    // Moves every recorded control to its recorded rectangle scaled by the
    // window's current size over its recorded size, each product truncated.
    void rescale();
    // Runs after every rescale (the main window's extra sizes).
    std::function<void()> afterRescale;
    // Off while the window is being set up.
    void setSaving(bool on) { saving_ = on; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void savePosition();
    void saveSize();
    bool minimisedNow() const;
    // True once the desktop shows the window in its frame.
    bool framed() const;
    // Moves and sizes the window to target_ (outer coordinates).
    void place();

    struct Child {
        QPointer<QWidget> widget;
        QRect rect;
    };
    QWidget *window_;
    QWidget *container_;
    QString iniPath_;
    GeometryDefaults defs_;
    bool skipWhenMinimised_;
    bool saving_ = true;
    SavedGeometry target_{0, 0, 0, 0};  // the outer rectangle last applied
    bool framePending_ = false;  // applied before the window was framed
    QSize recordedSize_;
    std::vector<Child> children_;
};

}  // namespace hsb
