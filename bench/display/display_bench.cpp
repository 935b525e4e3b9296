// Times how long the main window takes from reading a message file to having
// painted it, and can keep the window open for screenshots.
//   display_bench [--hold SECONDS] [--page N] FILE...
// Prints one line per file: milliseconds and the file.
#include "HtmlView.h"
#include "QlbxMain.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    RegisterHtmlViewSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int hold = 0;
    int page = -1;
    QStringList files;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == "--hold" && !args.isEmpty()) hold = args.takeFirst().toInt();
        else if (a == "--page" && !args.isEmpty()) page = args.takeFirst().toInt();
        else files << a;
    }

    QTemporaryDir dir;
    const TFolderCandidates folders{dir.filePath("personal"), dir.filePath("shared"), dir.filePath("config")};
    QDir().mkpath(folders.personal);
    TScriptedDialogs dialogs;
    TFrmQlbx w(TStartupArgument{}, folders, &dialogs);
    w.FormCreate();
    w.resize(1000, 720);
    w.show();
    QApplication::processEvents();

    for (const QString& file : files) {
        QElapsedTimer timer;
        timer.start();
        w.ShowMessageFile(file);
        w.Editor->viewport()->repaint();
        w.repaint();
        QApplication::processEvents();
        std::printf("%lld ms  %s\n", static_cast<long long>(timer.elapsed()), qPrintable(file));
        std::fflush(stdout);
    }
    if (page >= 0) {
        w.PageControl1->setTabVisible(page, true);
        w.PageControl1->setCurrentIndex(page);
    }
    if (hold > 0) {
        QTimer::singleShot(hold * 1000, &w, &QWidget::close);
        app.exec();
    } else {
        w.close();
    }
    return 0;
}
