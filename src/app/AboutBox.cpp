/*
 * Builds the modal product dialog together with the version, system and link texts it shows. The
 * constructor turns the inputs into labels, using small free functions that return an empty result
 * when their source can't be used, so that a row can fall back or be hidden. Effects outside the
 * dialog go through optional callbacks in In, each tested before it is called. The two link labels
 * share one event filter, which recolours them on hover and hands a URL to In.open. The dialog
 * deletes itself when closed, so it must be created with new and not used afterwards.
 */
#include "app/AboutBox.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QVBoxLayout>

#include "core/IniFile.h"

namespace {
const QString kHomePageDefault = QStringLiteral("https://kestrova.example/quillbox/");
const QString kContactDefault = QStringLiteral("support@kestrova.example");

// What the program leans on here, in the three lines of the note.
const char* const kNote = "本プログラムはQt 6, Firebird 3.0,\n"
                          "GMime 3, libcurl, gpg (GnuPG)など\n"
                          "Linux環境に依存します。";
} // namespace

QString VersionLine(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 4) return {};
    QList<uint> numbers;
    for (const QString& p : parts) {
        bool ok = false;
        const uint n = p.toUInt(&ok);
        // An empty part, as in "1..3.4", survives the split and is refused here.
        if (!ok || n > 0xFFFF) return {};
        numbers << n;
    }
    return QStringLiteral("バージョン: %1.%2.%3.%4").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]).arg(numbers[3]);
}

// Reads KEY=value lines into a map; blank lines and comments don't match the pattern and are
// skipped, and a repeated key keeps its last value. An unreadable file gives an empty map, the
// caller's sign to try elsewhere.
QMap<QString, QString> ReadOsRelease(const QString& path)
{
    QMap<QString, QString> fields;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fields;
    static const QRegularExpression line(QStringLiteral("^([A-Za-z0-9_]+)=(.*)$"));
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw).trimmed());
        if (!m.hasMatch()) continue;
        QString value = m.captured(2);
        // Quotes are removed only as a matching pair. The length check keeps a lone quote
        // character from counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        value.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        fields.insert(m.captured(1), value);
    }
    return fields;
}

QString SystemLine(const QString& name, const QString& version, const QString& kernelBuild)
{
    // Passing all three texts in one arg call keeps a "%1" inside a name from being replaced in
    // its turn. "Debian" and "12" with kernel 6.1.0 give "Debian / 12" above "Build 6.1.0".
    if (!version.isEmpty()) return QStringLiteral("%1 / %2\nBuild %3").arg(name, version, kernelBuild);
    return QStringLiteral("%1\nBuild %2").arg(name, kernelBuild);
}

QString ThisSystemLine()
{
    QMap<QString, QString> os = ReadOsRelease(QStringLiteral("/etc/os-release"));
    // The second path is tried when the first file is missing and also when it holds no usable
    // line.
    if (os.isEmpty()) os = ReadOsRelease(QStringLiteral("/usr/lib/os-release"));
    const QString name = os.value(QStringLiteral("NAME"), QSysInfo::kernelType());
    // VERSION is preferred, then VERSION_ID. A rolling distribution may define neither, and
    // SystemLine then leaves out the slash.
    const QString version = os.value(QStringLiteral("VERSION"), os.value(QStringLiteral("VERSION_ID")));
    return SystemLine(name, version, QSysInfo::kernelVersion());
}

QUrl ContactMailUrl(const QString& address)
{
    // Every field percent-encoded by hand: the body and subject are
    // Japanese, and a '&' or '?' in a setting must not start a new field.
    const QByteArray text = "mailto:" + QUrl::toPercentEncoding(address, "@") +
                            "?subject=" + QUrl::toPercentEncoding(kContactSubject) +
                            "&body=" + QUrl::toPercentEncoding(kContactBody);
    // The bytes are taken as already encoded, so a "%26" made from "&" stays part of its field.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

TMakerLinks TMakerLinks::fromSettingsFile(const QString& iniPath)
{
    const TIniFile ini(iniPath);
    TMakerLinks links;
    // Trimmed because blanks around the value would otherwise become part of the link.
    links.homePage = ini.readString(QStringLiteral("Maker"), QStringLiteral("HomePage"), kHomePageDefault).trimmed();
    links.contactAddress =
        ini.readString(QStringLiteral("Maker"), QStringLiteral("ContactAddress"), kContactDefault).trimmed();
    return links;
}

TAboutBox::TAboutBox(const Inputs& inputs, QWidget* parent) : QDialog(parent), In(inputs)
{
    setObjectName("AboutBox");
    setWindowTitle(QStringLiteral("製品バージョン"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto* product = new QLabel(QStringLiteral("Quillbox"), this);
    QFont big = product->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    product->setFont(big);
    form->addRow(QStringLiteral("Product Name"), product);

    Version = new QLabel(this);
    Version->setObjectName("Version");
    const QString versionLine = VersionLine(In.version);
    // An unusable version doesn't stop the dialog: the error callback is told during construction,
    // before anything is shown, and the label stays in the form but hidden.
    if (versionLine.isEmpty()) {
        if (In.error) In.error(QStringLiteral("Can't get file version information for ") + In.executablePath);
        Version->hide();
    } else {
        Version->setText(versionLine);
    }
    form->addRow(QString(), Version);

    SystemInfo = new QLabel(ThisSystemLine(), this);
    SystemInfo->setObjectName("SystemInfo");
    SystemInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString(), SystemInfo);

    MakerName = new QLabel(QStringLiteral("Kestrova"), this);
    MakerName->setObjectName("MakerName");
    MakerName->setToolTip(QStringLiteral("クリックするとメール送信できます"));
    MakerName->setCursor(Qt::PointingHandCursor);
    form->addRow(QStringLiteral("Company"), MakerName);

    HomePage = new QLabel(In.links.homePage, this);
    HomePage->setObjectName("HomePage");
    HomePage->setToolTip(QStringLiteral("ダブルクリックするとホームページを表示します"));
    HomePage->setCursor(Qt::PointingHandCursor);
    form->addRow(QString(), HomePage);

    auto* note = new QLabel(QString::fromUtf8(kNote), this);
    note->setObjectName("Note");
    form->addRow(QStringLiteral("Comments"), note);

    // This must come after both labels are created, because paintLink and eventFilter tell them
    // apart by comparing with the members. A filter is used since QLabel has no clicked signal.
    for (QLabel* link : {HomePage, MakerName}) {
        link->installEventFilter(this);
        paintLink(link, false);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    SwitchButton = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    SwitchButton->setObjectName("SwitchButton");
    // The click handler keeps its own copy of this lambda, as the local one ends with the
    // constructor. Without a switchCaption callback the button stays without text.
    auto refreshCaption = [this] {
        if (In.switchCaption) SwitchButton->setText(In.switchCaption());
    };
    refreshCaption();
    connect(SwitchButton, &QPushButton::clicked, this, [this, refreshCaption] {
        if (In.runSwitch) In.runSwitch();
        // The caption is asked for again because running the switch may have changed what it
        // should say.
        refreshCaption();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

// Reads back the colour that paintLink stored, which is why both use the WindowText role.
QColor TAboutBox::linkColour(QLabel* label) const { return label->palette().color(QPalette::WindowText); }

void TAboutBox::paintLink(QLabel* label, bool hovered)
{
    const TLinkLabel which = label == HomePage ? TLinkLabel::HomePage : TLinkLabel::Maker;
    QColor colour = LinkLabelColour(In.theme, which, hovered);
    // Under the desktop's own look a label at rest keeps its design colour:
    // the palette's link colour, readable on light and dark desktops alike.
    if (!colour.isValid()) colour = palette().color(QPalette::Link);
    // Works on a copy of the label's palette, so the other roles keep their values.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
}

// Only observes: the result comes from the base class, so the labels still receive their events. A
// watched object that isn't a label casts to null and matches neither link.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (label == HomePage || label == MakerName) {
        switch (event->type()) {
        case QEvent::Enter: paintLink(label, true); break;
        case QEvent::Leave: paintLink(label, false); break;
        case QEvent::MouseButtonRelease:
            if (label == MakerName && In.open) In.open(ContactMailUrl(In.links.contactAddress));
            break;
        case QEvent::MouseButtonDblClick:
            if (label == HomePage && In.open) {
                // Only a web address: the setting must not open a local file or program.
                const QUrl url(In.links.homePage);
                if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) In.open(url);
            }
            break;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
