// 禾穗簿: the loan officer's ledger. The desktop program's entry: one run
// over one data folder, the login window and then the main window.

#include <QApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QPointer>
#include <QScreen>
#include <QTranslator>
#include <cstdio>

#include "app/context.h"
#include "core/instancelock.h"
#include "core/paths.h"
#include "grid/print/listprint.h"
#include "app/ui/loginwindow.h"
#include "app/ui/qtdialogs.h"
#include "mainwin/ui/mainwindow.h"
#include "safety/drivefinder.h"
#include "safety/backup.h"
#include "safety/fileswap.h"
#include "store/recordstore.h"

namespace hsb {

namespace {

bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void useChineseTexts(QApplication &app)
{
    auto *qt = new QTranslator(&app);
    if (qt->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qt);
    // A CJK font for every window, when the desktop has one.
    const QString family = cjkFontFamily();
    if (!family.isEmpty()) {
        QFont f(family);
        f.setPointSize(10);
        app.setFont(f);
    }
}

}  // namespace

static int runProgram(int argc, char **argv)
{
    if (!haveDisplay()) {
        std::fprintf(stderr, "禾穗簿 needs a desktop display, and none was found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                             "Start it from a desktop session, or under a virtual display: xvfb-run -a hesuibu\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("hesuibu"));
    // Boxes and dialogs without a title of their own carry the program's name.
    QApplication::setApplicationDisplayName(QStringLiteral("禾穗簿"));
    useChineseTexts(app);
    QtDialogs dialogs;

    const QString dataDir = dataDirFromArgs(app.arguments());
    if (dataDir.isEmpty()) {
        dialogs.message(QStringLiteral("无法建立资料文件夹"), QStringLiteral("错误："), BoxIcon::Warning);
        return 1;
    }
    // One program per data folder: a second start touches nothing.
    InstanceLock lock(dataDir);
    if (!lock.acquired()) {
        dialogs.message(QStringLiteral("本程序已经在运行,资料库正在使用中,请切换到已打开的窗口"), QStringLiteral("提示："),
                        BoxIcon::Information);
        return 1;
    }

    // A restore cut short by a crash is finished before anything reads the data.
    recoverFileSwap(dataDir);
    removeBackupWorkingCopy(dataDir);

    SystemClock clock;
    RecordStore store(&clock);
    AppContext ctx;
    ctx.dataDir = dataDir;
    ctx.store = &store;
    ctx.dialogs = &dialogs;
    ctx.clock = &clock;
    QtPrinter printer;
    ctx.printer = &printer;
    SystemDriveFinder drives;
    ctx.drives = &drives;
    bool looping = false;
    ctx.onEnd = [&looping](int code) {
        if (looping)
            QCoreApplication::exit(code);
    };

    QPointer<MainWindow> main;
    auto *login = new LoginWindow(ctx);
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->onLoggedIn = [&] {
        main = new MainWindow(ctx, login);
        if (ctx.ended)
            return;
        main->show();
    };
    if (ctx.ended)
        return ctx.exitCode;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        login->move(screen->availableGeometry().center() - login->rect().center());
    login->show();
    looping = true;
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, [&] {
        if (!main || !main->isVisible())
            QCoreApplication::exit(ctx.exitCode);
    });
    const int rc = app.exec();
    looping = false;
    delete main;  // runs the shutdown if the window did not close itself
    store.closeAll();
    return ctx.ended ? ctx.exitCode : rc;
}

}  // namespace hsb

int main(int argc, char **argv)

{

    return hsb::runProgram(argc, argv);

}
