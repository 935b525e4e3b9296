#pragma once
// A Windows-style INI file whose section and key names match without regard
// to case. Order of sections and keys is kept; a key keeps the spelling it was
// first written with. Read and written as UTF-8 (a byte-order mark is
// accepted), so Japanese column titles and parameters survive on any locale.
#include <QString>
#include <QVector>

class TIniFile {
public:
    TIniFile() = default;
    explicit TIniFile(const QString& path) { load(path); }

    // A missing or unreadable file leaves the object empty and returns false.
    bool load(const QString& path);
    bool save(const QString& path) const;
    void parse(const QString& text);
    QString text() const;

    bool hasKey(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // A missing key or a value that is not a decimal integer yields def.
    int readInteger(const QString& section, const QString& key, int def) const;
    // True for any non-zero integer.
    bool readBool(const QString& section, const QString& key, bool def) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, qint64 value);
    void writeBool(const QString& section, const QString& key, bool value);

private:
    struct Section {
        QString name;
        QVector<std::pair<QString, QString>> keys;
    };
    const Section* findSection(const QString& name) const;
    Section& section(const QString& name);
    const QString* find(const QString& section, const QString& key) const;

    QVector<Section> FSections;
};
