#pragma once
// The address list's rows with their check marks and the commands of the
// buttons above it. The row equal to the sender's own address line is the
// "My MailAddress" row: it cannot be deleted and survives "クリア".
#include "sender/SendRun.h"

inline const QString kMyAddressUndeletable = QStringLiteral("My MailAddressは削除できません");

class TAddressRows {
public:
    QVector<TSendRow> rows;

    // "追加": the trimmed text as a new unchecked row, unless it is empty, a
    // lone ideographic space or already a row.
    bool add(const QString& text);
    // "Del": the row at index (the first when index < 0); false with *refusal
    // set for the "My MailAddress" row.
    bool remove(int index, const QString& myAddress, QString* refusal);
    // "Up"/"Down": the new index of the moved row (unchanged at an end).
    int move(int index, bool up);
    void setAllChecked(bool checked);
    // "クリア": only the sender's own row is left (none when it is empty).
    void clearKeeping(const QString& myAddress);
    // Rows as read from a file: unchecked, empty lines dropped.
    void setLines(const QStringList& lines, bool dropEmpty);
    QStringList lines() const;
    bool anyUnchecked() const;
};
