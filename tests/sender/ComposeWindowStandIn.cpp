// Stands in for Thunderbird's compose window on the test display: records
// its arguments, takes the keyboard focus, and records Ctrl+Enter (then ends,
// as the compose request does once the message is sent). Ends by itself
// after 20 s so a lost key stroke cannot hang the test.
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace {
class TComposeWindow : public QWidget {
public:
    explicit TComposeWindow(QString record) : FRecord(std::move(record)) {}

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter && (e->modifiers() & Qt::ControlModifier)) {
            Append("ctrl+enter\n");
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
    }
    void focusInEvent(QFocusEvent*) override { Append("focus\n"); }

public:
    void Append(const QByteArray& line)
    {
        QFile f(FRecord);
        if (f.open(QIODevice::Append)) f.write(line);
    }

private:
    QString FRecord;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TComposeWindow w(qEnvironmentVariable("QUILLBOX_COMPOSE_RECORD"));
    w.Append("args:" + QApplication::arguments().mid(1).join(QChar(0)).toUtf8() + "\n");
    w.setWindowTitle(QStringLiteral("compose"));
    w.setFocusPolicy(Qt::StrongFocus);
    w.resize(320, 200);
    w.show();
    w.activateWindow();
    w.setFocus();
    QTimer::singleShot(20000, &app, &QApplication::quit);
    return app.exec();
}
