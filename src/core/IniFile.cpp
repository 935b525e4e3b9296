#include "core/IniFile.h"

#include <QFile>
#include <QSaveFile>

bool TIniFile::load(const QString& path)
{
    FSections.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    parse(QString::fromUtf8(bytes));
    return true;
}

namespace {
// A value whose outer blanks or quotes would be lost when it is read again
// goes in quotes.
QString WrittenValue(const QString& value)
{
    const bool needsQuotes = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace() ||
                                                  (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')));
    return needsQuotes ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}
} // namespace

void TIniFile::parse(const QString& text)
{
    FSections.clear();
    Section* current = nullptr;
    // CR LF, LF and a lone CR (old editors) each end a line, as in the list
    // files; a value can then never hold a line break, which writing drops.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    for (const QString& line : lines.split(u'\n')) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';')) continue;
        if (t.startsWith('[') && t.endsWith(']')) {
            current = &section(t.mid(1, t.size() - 2).trimmed());
            continue;
        }
        const int eq = line.indexOf('=');
        if (eq <= 0 || !current) continue;
        const QString key = line.left(eq).trimmed();
        // Blanks around the value go, as INI readers take them; a value in
        // double quotes keeps what is inside them.
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.mid(1, value.size() - 2);
        bool replaced = false;
        for (auto& kv : current->keys)
            if (kv.first.compare(key, Qt::CaseInsensitive) == 0) { kv.second = value; replaced = true; break; }
        if (!replaced) current->keys.append({key, value});
    }
}

QString TIniFile::text() const
{
    QString out;
    for (const auto& s : FSections) {
        out += '[' + s.name + "]\r\n";
        for (const auto& kv : s.keys) out += kv.first + '=' + WrittenValue(kv.second) + "\r\n";
        out += "\r\n";
    }
    return out;
}

bool TIniFile::save(const QString& path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(text().toUtf8());
    return f.commit();
}

const TIniFile::Section* TIniFile::findSection(const QString& name) const
{
    for (const auto& s : FSections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

TIniFile::Section& TIniFile::section(const QString& name)
{
    for (auto& s : FSections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) return s;
    FSections.append({name, {}});
    return FSections.last();
}

const QString* TIniFile::find(const QString& sectionName, const QString& key) const
{
    const Section* s = findSection(sectionName);
    if (!s) return nullptr;
    for (const auto& kv : s->keys)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0) return &kv.second;
    return nullptr;
}

bool TIniFile::hasKey(const QString& s, const QString& key) const { return find(s, key) != nullptr; }

QString TIniFile::readString(const QString& s, const QString& key, const QString& def) const
{
    const QString* v = find(s, key);
    return v ? *v : def;
}

int TIniFile::readInteger(const QString& s, const QString& key, int def) const
{
    const QString* v = find(s, key);
    if (!v) return def;
    bool ok = false;
    const int n = v->trimmed().toInt(&ok, 10);
    return ok ? n : def;
}

bool TIniFile::readBool(const QString& s, const QString& key, bool def) const
{
    return readInteger(s, key, def ? 1 : 0) != 0;
}

void TIniFile::writeString(const QString& sectionName, const QString& key, const QString& value)
{
    // A value holding a line break would split the line; keep it on one line.
    QString v = value;
    v.replace('\r', ' ').replace('\n', ' ');
    Section& s = section(sectionName);
    for (auto& kv : s.keys)
        if (kv.first.compare(key, Qt::CaseInsensitive) == 0) { kv.second = v; return; }
    s.keys.append({key, v});
}

void TIniFile::writeInteger(const QString& s, const QString& key, qint64 value)
{
    writeString(s, key, QString::number(value));
}

void TIniFile::writeBool(const QString& s, const QString& key, bool value)
{
    writeString(s, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
