// Times how long the main window takes from reading a message file to having
// painted it, and can keep the window open for screenshots.
//   display_bench [--hold SECONDS] [--page N] FILE...
// Prints one line per file: milliseconds and the file.
#include "WindowTestSupport.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    int hold = 0;
    int page = -1;
    QStringList files;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == "--hold" && !args.isEmpty()) hold = args.takeFirst().toInt();
        else if (a == "--page" && !args.isEmpty()) page = args.takeFirst().toInt();
        else files << a;
    }

    TTestWindow window;  // its working folder and store live in a temporary folder
    TFrmQlbx& w = *window.w;
    w.resize(1000, 720);
    w.show();
    QApplication::processEvents();

    for (const QString& file : files) {
        QElapsedTimer timer;
        timer.start();
        w.ShowMessageFile(file);
        w.viewer().textView()->viewport()->repaint();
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
        QApplication::exec();
    }
    return 0;
}
