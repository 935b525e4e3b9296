#pragma once
// The user-editable parameter list: fixed keys in a fixed order, text values,
// kept in the settings file under [Condition].
#include <QString>
#include <QStringList>
#include <QVector>
#include <utility>

inline const QString kUnsetMarker = QStringLiteral("Dummy Data");

class TParameterList {
public:
    TParameterList();

    static const QStringList& Keys();

    int count() const { return FRows.size(); }
    const QString& keyAt(int row) const { return FRows[row].first; }
    const QString& valueAt(int row) const { return FRows[row].second; }
    void setValueAt(int row, const QString& value) { FRows[row].second = value; }

    // Keys are matched without regard to case; an unknown key reads as empty
    // and setting it does nothing.
    QString value(const QString& key) const;
    void setValue(const QString& key, const QString& value);
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    int indexOf(const QString& key) const;

    // The marker itself, as read for a key missing from the settings file.
    bool isMarker(const QString& key) const { return value(key) == kUnsetMarker; }
    // The marker or empty: the usual meaning of "unset".
    bool isUnset(const QString& key) const
    {
        const QString v = value(key);
        return v.isEmpty() || v == kUnsetMarker;
    }
    // If the value is unset, write the default into the list and return it.
    QString valueOrDefault(const QString& key, const QString& def)
    {
        if (isUnset(key)) setValue(key, def);
        return value(key);
    }

private:
    QVector<std::pair<QString, QString>> FRows;
};
